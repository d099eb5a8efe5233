#!/usr/bin/env python3
"""Independent reference values for the display interpreter tests.

  floats    Fmt_Float cases: width, decimals, flags, value, expected (printf rules)
  pictures  display pictures: picture, type, value, expected
  isin      angle and the integer sine from math.sin
  numbers   number texts of the interpreter: text, type (1 integer, 2 float), value
  intmin    -2147483648 and its neighbours through hex$, str and integer fields:
            expression, expected text
"""
import math
import struct
import sys


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def fmt_float(width, decimals, flags, value):
    sign = ''
    if flags & 1 or value < 0:
        sign = '-' if value < 0 else '+'
        value = abs(value)
    text = '%*.*f' % (width, max(decimals, 0), value)
    if flags & 0x10:
        stripped = text.lstrip(' ')
        text = '0' * (len(text) - len(stripped)) + stripped
    return sign + text


def floats():
    for width, decimals, flags, value in [
            (6, 2, 0, 3.14159), (6, 2, 0x10, 3.14159), (6, 2, 1, 3.14159), (8, 3, 0, -2.5),
            (1, 0, 0, 99.5), (10, 4, 0x10, -0.0625), (5, 1, 1, 0.0), (3, -1, 0, 7.7),
            (12, 6, 0, 123456.789), (4, 2, 0x11, 1.005)]:
        print('%d\t%d\t%d\t%r\t%s' % (width, decimals, flags, value, fmt_float(width, decimals, flags, value)))


def pictures():
    # (picture, prefix, digit part, suffix, sign flag, zero fill, width, decimals)
    cases = [
        ('T=###.#C', 2, [23.46, -5.04, 0.0, 999.96]),
        ('###', 1, [42, 7, 1234, 0]),
        ('0##.##', 2, [3.14159, -1.5, 12.345]),
        ('+###', 1, [5, -5]),
        ('###+', 1, [5]),
        ('Speed: ####', 1, [88, -3]),
        ('##.### bar', 2, [1.23456, 10.0]),
        ('*****', 2, [12.5]),
    ]
    for picture, typ, values in cases:
        i = 0
        while i < len(picture) - 1 and picture[i] not in '*#0':
            i += 1
        prefix, rest = picture[:i], picture[i:]
        j = 0
        while j < len(rest) and rest[j] in '*#0.':
            j += 1
        suffix = rest[j:j + 10]
        body = rest[:j]
        digits = sum(1 for ch in body if ch in '#*0')
        width = digits + (1 if '.' in body else 0)
        decimals = len(body.split('.')[1]) if '.' in body else -1
        sign = 1 if ('+' in rest or '-' in rest) else 0
        zero = 0x10 if body.split('.')[0].count('0') else 0
        for v in values:
            if typ == 1:
                # exactly width digits: higher digits are dropped
                digits_text = ('%0*d' % (width, abs(v)))[-width:]
                if v < 0 or sign:
                    text = ('-' if v < 0 else '+') + digits_text
                else:
                    text = digits_text
                text = text[:12]
                bits = v
            else:
                text = fmt_float(width, decimals, sign | zero, f32(v))[:20]
                bits = struct.unpack('<i', struct.pack('<f', v))[0]
            print('%s\t%d\t%d\t%s' % (picture, typ, bits, prefix + text + suffix))


def isin():
    q = [int(math.floor(32767.0 * math.sin(k * math.pi / 512.0) + 0.5)) for k in range(256)]
    for x in list(range(-1100, 1100)) + [4096, -4096, 100000, -100001]:
        a = x
        while a < 0:
            a += 4096
        a &= 1023
        if a <= 255:
            s = q[a]
        elif a <= 511:
            s = q[511 - a]
        elif a <= 767:
            s = -q[a - 512]
        else:
            s = -q[1023 - a]
        print('%d\t%d' % (x, s))


def number_value(text):
    """The value of a number text of the interpreter, by Python's own readers."""
    sign = 1
    if text.startswith('-'):
        sign, text = -1, text[1:]
    if text.startswith('$'):
        return sign * int(text[1:], 16)
    if text.startswith('0x'):
        return sign * int(text[2:], 16)
    if text.startswith('%'):
        return sign * int(text[1:], 2)
    if text.startswith('#'):
        text = text[1:]
    if any(ch in text for ch in '.eE'):
        return sign * float(text)
    return sign * int(text)


def numbers():
    for text in ['42', '-42', '4.5', '-4.5', '1.5e3', '-1.5e3', '-1e3', '1e3', '0.5e-2', '-0.5e-2',
                 '3.25E+2', '-3.25E+2', '#12', '#-5.5', '-#5.5', '#2.5e1', '$1F', '-$10', '0x1F', '%101',
                 '-0.25', '-2147483648', '2147483647', '-7.0', '12.75']:
        v = number_value(text)
        if isinstance(v, float):
            print('%s\t2\t%r' % (text, v))
        else:
            print('%s\t1\t%d' % (text, v))


def intmin():
    def hexs(v, digits):
        # hex$: the sign, then exactly the given number of upper-case digits of the magnitude
        h = hex(v)
        sign = '-' if h.startswith('-') else ''
        return sign + format(abs(v), '0%dX' % digits)[-digits:]

    def field(v, width):
        # a picture of width digit places: the sign, then exactly width digits
        return ('-' if v < 0 else '') + format(abs(v), '0%dd' % width)[-width:]

    for v in [-2147483648, -2147483647, 2147483647, -1]:
        print('hex$(%d)\t%s' % (v, hexs(v, 8)))
        print('hex$(%d,4)\t%s' % (v, hexs(v, 4)))
        for width in (10, 11, 3):
            print('str("%s",%d)\t%s' % ('#' * width, v, field(v, width)))
        print('str("V=##########V",%d)\t%s' % (v, 'V=' + field(v, 10) + 'V'))


{'floats': floats, 'pictures': pictures, 'isin': isin, 'numbers': numbers, 'intmin': intmin}[sys.argv[1]]()
