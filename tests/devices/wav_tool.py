"""WAV fixtures and checks for the audio tests, with Python's wave module, numpy
and sox as independent readers and writers.

  fixtures DIR     writes the playback fixtures into DIR
  info FILE        channels, sample width in bytes, rate, frame count (wave)
  peak FILE        the strongest frequency in Hz (numpy), then min and max sample
  samples FILE N   the first N samples as integers (wave)
  tail FILE N      min and max of the last N samples (wave)
"""
import struct
import subprocess
import sys
import wave

import numpy


def ramp(n):
    return bytes((i * 7) & 0xFF for i in range(n))


def write_wave(path, rate, width, channels, frames):
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(width)
        w.setframerate(rate)
        w.writeframes(frames)


def chunk(name, body):
    pad = b"\0" if len(body) % 2 else b""
    return name + struct.pack("<I", len(body)) + body + pad


def riff(*chunks):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def fmt(rate, channels=1, bits=8):
    block = channels * bits // 8
    return chunk(b"fmt ", struct.pack("<HHIIHH", 1, channels, rate, rate * block, block, bits))


def fixtures(folder):
    for rate in (11025, 5512, 22100, 5511):
        write_wave(f"{folder}/mono8_{rate}.wav", rate, 1, 1, ramp(3000))
    # A rate above 65535 that shares its low 16 bits with 11025.
    write_wave(f"{folder}/mono8_76561.wav", 76561, 1, 1, ramp(3000))
    subprocess.run(["sox", "-n", "-r", "11025", "-b", "16", "-c", "1", f"{folder}/mono16.wav",
                    "synth", "0.2", "sine", "440"], check=True)
    subprocess.run(["sox", "-n", "-r", "11025", "-b", "8", "-c", "2", f"{folder}/stereo8.wav",
                    "synth", "0.2", "sine", "440"], check=True)
    subprocess.run(["sox", "-n", "-r", "11025", "-b", "8", "-c", "1", f"{folder}/sox8.wav",
                    "synth", "0.5", "sine", "440"], check=True)
    with open(f"{folder}/list.wav", "wb") as f:
        f.write(riff(fmt(11025), chunk(b"LIST", b"INFOISFT\x05\0\0\0test\0"), chunk(b"data", ramp(2000))))
    with open(f"{folder}/nodata.wav", "wb") as f:
        f.write(riff(fmt(11025), chunk(b"LIST", b"INFO")))
    with open(f"{folder}/trailing.wav", "wb") as f:
        f.write(riff(fmt(11025), chunk(b"data", ramp(1000)), chunk(b"LIST", b"\xff" * 500)))


def read(path):
    with wave.open(path, "rb") as w:
        frames = w.readframes(w.getnframes())
        width = w.getsampwidth()
        if width == 1:
            data = numpy.frombuffer(frames, dtype=numpy.uint8).astype(numpy.int32)
        else:
            data = numpy.frombuffer(frames, dtype="<i2").astype(numpy.int32)
        return w, data


def main():
    mode, path = sys.argv[1], sys.argv[2]
    if mode == "fixtures":
        fixtures(path)
    elif mode == "info":
        with wave.open(path, "rb") as w:
            print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes())
    elif mode == "peak":
        w, data = read(path)
        spectrum = numpy.abs(numpy.fft.rfft(data - data.mean()))
        freqs = numpy.fft.rfftfreq(len(data), 1.0 / w.getframerate())
        print(round(float(freqs[int(numpy.argmax(spectrum))])), int(data.min()), int(data.max()))
    elif mode == "tail":
        _, data = read(path)
        last = data[-int(sys.argv[3]):]
        print(int(last.min()), int(last.max()))
    elif mode == "samples":
        _, data = read(path)
        print(" ".join(str(int(v)) for v in data[: int(sys.argv[3])]))


main()
