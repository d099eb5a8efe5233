#!/usr/bin/env python3
"""Independent FFT values for the Math library tests, from numpy.

Usage: reference_fft.py <directory>
Writes little-endian float32 files into the directory and prints one line per
case: "<kind> <n> <input file> <expected file>".

cdft+  n floats (n/2 complex points): (n/2) * ifft
cdft-  n floats: fft
rdft+  n real samples: (Re, -Im) of rfft, Re X[n/2] in a[1]
rdft-  n floats packed as rdft+ gives them: (n/2) * irfft
mag    n floats (n/2 complex points), reference 2.5: 10 log10(re^2 + im^2) - 20 log10(2.5)
"""
import os
import sys

import numpy as np

rnd = np.random.default_rng(5162)


def write(directory, name, values):
    path = os.path.join(directory, name)
    np.asarray(values, dtype="<f4").tofile(path)
    return path


def pack_complex(z):
    out = np.empty(2 * len(z), dtype=np.float64)
    out[0::2] = z.real
    out[1::2] = z.imag
    return out


def main(directory):
    sizes = [2 ** k for k in range(2, 21)]
    for n in sizes:
        a = rnd.uniform(-1, 1, n).astype(np.float32)
        z = a[0::2].astype(np.float64) + 1j * a[1::2].astype(np.float64)
        src = write(directory, "c%d.in" % n, a)
        print("cdft+ %d %s %s" % (n, src, write(directory, "c%d.inv" % n, pack_complex(np.fft.ifft(z) * (n / 2)))))
        print("cdft- %d %s %s" % (n, src, write(directory, "c%d.fwd" % n, pack_complex(np.fft.fft(z)))))
    for n in [2] + sizes:
        a = rnd.uniform(-1, 1, n).astype(np.float32)
        spectrum = np.fft.rfft(a.astype(np.float64))
        packed = np.empty(n, dtype=np.float64)
        packed[0] = spectrum[0].real
        packed[1] = spectrum[n // 2].real
        packed[2::2] = spectrum[1:n // 2].real
        packed[3::2] = -spectrum[1:n // 2].imag
        print("rdft+ %d %s %s" % (n, write(directory, "r%d.in" % n, a), write(directory, "r%d.fwd" % n, packed)))
        p = rnd.uniform(-1, 1, n).astype(np.float32).astype(np.float64)
        y = np.zeros(n // 2 + 1, dtype=np.complex128)
        y[0] = p[0]
        y[n // 2] = p[1]
        y[1:n // 2] = p[2::2] - 1j * p[3::2]
        print("rdft- %d %s %s" % (n, write(directory, "r%d.pk" % n, p),
                                 write(directory, "r%d.inv" % n, np.fft.irfft(y, n) * (n / 2))))
    for n in [8, 1000, 4096]:
        a = rnd.uniform(-4, 4, n).astype(np.float32)
        a[2:4] = 0  # one point of no power
        power = a[0::2].astype(np.float64) ** 2 + a[1::2].astype(np.float64) ** 2
        with np.errstate(divide="ignore"):
            levels = np.where(power > 0, 10 * np.log10(power) - 20 * np.log10(2.5), -3.0e37)
        print("mag %d %s %s" % (n, write(directory, "m%d.in" % n, a), write(directory, "m%d.out" % n, levels)))


if __name__ == "__main__":
    main(sys.argv[1])
