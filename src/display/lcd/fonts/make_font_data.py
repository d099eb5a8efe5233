#!/usr/bin/env python3
"""Builds lcd_font_data.cpp: the glyphs of the built-in LCD fonts.

Run once by hand; the output is kept in the repository. Sources (Debian):
  console-setup-linux  /usr/share/consolefonts/*.psf.gz  (Terminus Font, OFL 1.1; VGA8 public domain)
  hershey-fonts-data   /usr/share/hershey-fonts/*.jhf    (Hershey fonts, see LICENSE-Hershey.txt)
The packages need not be installed:  apt-get download <pkg> && dpkg-deb -x <pkg>.deb root
  make_font_data.py <root with usr/share> <output .cpp>
"""
import gzip, struct, sys, unicodedata

ROOT = sys.argv[1] if len(sys.argv) > 1 else '/'
OUT = sys.argv[2] if len(sys.argv) > 2 else 'lcd_font_data.cpp'

# Code points of the code page 850 positions; 1..31 take the usual symbols of that range.
LOW = [0, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640,
       0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191,
       0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC]
def cp850(code):
    if code < 32:
        return LOW[code]
    if code == 127:
        return 0x2302
    return ord(bytes([code]).decode('cp850'))

def load_psf(name):
    d = gzip.open('%s/usr/share/consolefonts/%s.psf.gz' % (ROOT, name)).read()
    if d[:2] == b'\x36\x04':
        mode, h = d[2], d[3]; n = 512 if mode & 1 else 256; w = 8; hs = 4; bpg = h; uni = mode & 2
        glyphs = [d[hs + i * bpg: hs + (i + 1) * bpg] for i in range(n)]
        tab = {}; p = hs + n * bpg; g = 0
        while uni and p + 1 < len(d) and g < n:
            u = struct.unpack('<H', d[p:p + 2])[0]; p += 2
            if u == 0xFFFF: g += 1
            elif u != 0xFFFE: tab.setdefault(u, g)
        return w, h, glyphs, tab
    magic, ver, hs, flags, n, bpg, h, w = struct.unpack('<8I', d[:32])
    glyphs = [d[hs + i * bpg: hs + (i + 1) * bpg] for i in range(n)]
    tab = {}; p = hs + n * bpg; g = 0
    while flags & 1 and p < len(d) and g < n:
        b = d[p]
        if b == 0xFF: g += 1; p += 1; continue
        if b == 0xFE: p += 1; continue
        ln = 1 if b < 0x80 else 2 if b < 0xE0 else 3 if b < 0xF0 else 4
        tab.setdefault(ord(d[p:p + ln].decode('utf-8')), g); p += ln
    return w, h, glyphs, tab

def to_rows(w, h, raw):
    bpr = (w + 7) // 8
    return [[(raw[y * bpr + x // 8] >> (7 - x % 8)) & 1 for x in range(w)] for y in range(h)]

def glyph(font, code):
    w, h, glyphs, tab = font
    u = cp850(code)
    g = tab.get(u)
    if g is None:
        base = unicodedata.normalize('NFD', chr(u))[0] if u else ''
        g = tab.get(ord(base)) if base else None
    if g is None:
        return [[0] * w for _ in range(h)]
    return to_rows(w, h, glyphs[g])

def resample(px, tw, th, thr=0.34, ox=0, oy=0, sw=None, sh=None):
    sh = sh or len(px); sw = sw or len(px[0])
    out = []
    for y in range(th):
        y0, y1 = y * sh / th, (y + 1) * sh / th
        row = []
        for x in range(tw):
            x0, x1 = x * sw / tw, (x + 1) * sw / tw
            tot = cov = 0.0
            for sy in range(int(y0), min(sh, int(y1 + 0.999))):
                fy = min(y1, sy + 1) - max(y0, sy)
                for sx in range(int(x0), min(sw, int(x1 + 0.999))):
                    f = fy * (min(x1, sx + 1) - max(x0, sx))
                    tot += f; cov += f * px[oy + sy][ox + sx]
            row.append(1 if tot and cov / tot >= thr else 0)
        out.append(row)
    return out

def pad(px, tw, th, left, top):
    out = [[0] * tw for _ in range(th)]
    for y, r in enumerate(px):
        for x, v in enumerate(r):
            if 0 <= y + top < th and 0 <= x + left < tw:
                out[y + top][x + left] = v
    return out

def bolden(px):
    return [[v | (r[x - 1] if x else 0) for x, v in enumerate(r)] for r in px]

def pack(px, w):
    out = []
    for r in px:
        for b in range(0, w, 8):
            v = 0
            for i in range(8):
                if b + i < w and r[b + i]:
                    v |= 0x80 >> i
            out.append(v)
    return out

T6 = load_psf('Uni2-Terminus12x6'); T16 = load_psf('Uni2-Terminus16')
T24 = load_psf('Uni2-Terminus24x12'); T32 = load_psf('Uni2-Terminus32x16')
V8 = load_psf('Uni2-VGA8')

# name, cell w, h, ascent, descent, first, last, glyph maker
def make(code, how):
    return how(code)
FONTS = [
    ('4x6', 4, 6, 4, 1, 0, 255, lambda c: resample(glyph(V8, c), 4, 6, 0.3)),
    ('5x7', 5, 7, 4, 2, 0, 255, lambda c: resample(glyph(T6, c), 5, 7, 0.3, 0, 2, 6, 10)),
    ('6x8', 6, 8, 5, 2, 0, 255, lambda c: resample(glyph(T6, c), 6, 8, 0.3, 0, 1, 6, 11)),
    ('6x12', 6, 12, 5, 2, 0, 255, lambda c: glyph(T6, c)),
    ('6x16', 6, 16, 5, 2, 0, 255, lambda c: pad(glyph(T6, c), 6, 16, 0, 2)),
    ('6x8b', 6, 8, 5, 2, 0, 255, lambda c: resample(glyph(V8, c), 6, 8, 0.45)),
    ('7x12', 7, 12, 8, 3, 0, 255, lambda c: bolden(pad(glyph(T6, c), 7, 12, 0, 0))),
    ('8x8', 8, 8, 5, 2, 0, 255, lambda c: glyph(V8, c)),
    ('8x16', 8, 16, 10, 4, 0, 255, lambda c: glyph(T16, c)),
    ('12x8', 12, 8, 5, 2, 0, 255, lambda c: resample(glyph(V8, c), 12, 8, 0.5)),
    ('12x16', 12, 16, 10, 4, 0, 255, lambda c: resample(glyph(T16, c), 12, 16, 0.5)),
    ('16x16', 16, 16, 10, 4, 0, 255, lambda c: resample(glyph(T16, c), 16, 16, 0.5)),
    ('16x32', 16, 32, 20, 8, 0, 255, lambda c: glyph(T32, c)),
    ('32x32', 32, 32, 20, 8, 32, 127, lambda c: resample(glyph(T32, c), 32, 32, 0.5)),
    ('12x24', 12, 24, 0, 0, 0, 255, lambda c: glyph(T24, c)),
]

# ---- stroke fonts from Hershey data ----
def load_jhf(name):
    out = []
    for line in open('%s/usr/share/hershey-fonts/%s.jhf' % (ROOT, name)):
        line = line.rstrip('\n')
        n = int(line[5:8]); body = line[8:8 + 2 * n]
        left, right = ord(body[0]) - 82, ord(body[1]) - 82
        pts = []
        for i in range(2, len(body), 2):
            if body[i:i + 2] == ' R': pts.append(None)
            else: pts.append((ord(body[i]) - 82, ord(body[i + 1]) - 82))
        out.append((left, right, pts))
    return out  # index 0 = code 32

def stroke(left, right, pts, xs):
    seq = []
    for p in pts:
        if p is None: seq += [-1, -1]
        else: seq += [round((p[0] - left) * xs), 9 - p[1]]
    return round((right - left) * xs), seq

# accents in glyph units (x relative to the glyph centre, y above the baseline)
ACCENTS = {
    '\u0301': [(-1, 17), (2, 20)], '\u0300': [(-2, 20), (1, 17)],
    '\u0302': [(-3, 17), (0, 20), (3, 17)], '\u0308': [(-3, 18), (-3, 19), None, (3, 18), (3, 19)],
    '\u0303': [(-4, 18), (-2, 20), (2, 18), (4, 20)], '\u030A': [(-1, 18), (1, 18), (1, 20), (-1, 20), (-1, 18)],
    '\u0327': [(0, 0), (1, -2), (-1, -4)],
}
def compose(base, mark, cap):
    adv, seq = base
    lift = 5 if cap else 0
    seq = list(seq) + [-1, -1]
    for p in ACCENTS[mark]:
        if p is None: seq += [-1, -1]
        else: seq += [adv // 2 + p[0], p[1] + (lift if p[1] > 10 else 0)]
    return adv, seq

def poly(adv, *strokes):
    seq = []
    for s in strokes:
        if seq: seq += [-1, -1]
        for x, y in s: seq += [x, y]
    return adv, seq

SYMBOLS = {  # drawn here: arrows, triangles and boxes in a 16-unit cell
    0x25B7: poly(16, [(3, 2), (13, 8), (3, 14), (3, 2)]), 0x25C1: poly(16, [(13, 2), (3, 8), (13, 14), (13, 2)]),
    0x2195: poly(16, [(8, -4), (8, 20)], [(4, 16), (8, 20), (12, 16)], [(4, 0), (8, -4), (12, 0)]),
    0x203C: poly(16, [(5, 20), (5, 4)], [(5, 0), (5, 1)], [(11, 20), (11, 4)], [(11, 0), (11, 1)]),
    0x00B6: poly(16, [(8, 0), (8, 20), (13, 20)], [(11, 20), (11, 0)], [(8, 20), (5, 19), (3, 16), (5, 12), (8, 11)]),
    0x00A7: poly(16, [(12, 18), (8, 20), (4, 18), (5, 14), (11, 11), (12, 7), (8, 5)], [(8, 15), (4, 13), (5, 9), (11, 6), (12, 2), (8, 0), (4, 2)]),
    0x25AD: poly(16, [(1, 4), (15, 4), (15, 12), (1, 12), (1, 4)]),
    0x2191: poly(16, [(8, 0), (8, 20)], [(3, 15), (8, 20), (13, 15)]),
    0x2193: poly(16, [(8, 20), (8, 0)], [(3, 5), (8, 0), (13, 5)]),
    0x2192: poly(16, [(1, 8), (15, 8)], [(10, 13), (15, 8), (10, 3)]),
    0x2190: poly(16, [(15, 8), (1, 8)], [(6, 13), (1, 8), (6, 3)]),
    0x2194: poly(16, [(1, 8), (15, 8)], [(5, 12), (1, 8), (5, 4)], [(11, 12), (15, 8), (11, 4)]),
    0x25B3: poly(16, [(2, 2), (8, 16), (14, 2), (2, 2)]), 0x25BD: poly(16, [(2, 16), (8, 2), (14, 16), (2, 16)]),
    0x1F50D: poly(16, [(3, 10), (5, 15), (10, 16), (13, 12), (12, 7), (7, 5), (3, 10)], [(6, 6), (1, 0)]),
    0x1F50E: poly(16, [(3, 10), (5, 15), (10, 16), (13, 12), (12, 7), (7, 5), (3, 10)], [(12, 6), (15, 0)]),
    0x2610: poly(16, [(2, 0), (14, 0), (14, 14), (2, 14), (2, 0)]),
    0x2611: poly(16, [(2, 0), (14, 0), (14, 14), (2, 14), (2, 0)], [(4, 7), (7, 3), (12, 12)]),
    0x2612: poly(16, [(2, 0), (14, 0), (14, 14), (2, 14), (2, 0)], [(4, 2), (12, 12)], [(4, 12), (12, 2)]),
}
LOWSYM = {16: 0x25B7, 17: 0x25C1, 18: 0x2195, 19: 0x203C, 20: 0x00B6, 21: 0x00A7, 22: 0x25AD, 24: 0x2191,
          25: 0x2193, 26: 0x2192, 27: 0x2190, 29: 0x2194, 30: 0x25B3, 31: 0x25BD}
OWN = {23: poly(16, [(8, -2), (8, 20)], [(3, 15), (8, 20), (13, 15)], [(3, -2), (13, -2)]),
       28: poly(16, [(3, 14), (3, 2), (14, 2)])}
EXTRA = [0x2190, 0x2191, 0x2192, 0x2193, 0x2194, 0x2195, 0x25B7, 0x25C1, 0x203C, 0x00B6, 0x00A7, 0x25AD,
         0x25B3, 0x25BD, 0x1F50D, 0x1F50E, 0x2610, 0x2611, 0x2612]

def stroke_font(jhf, xs, symbols):
    h = load_jhf(jhf)
    glyphs = {}
    for code in range(16, 256):
        if code < 32:
            if symbols:
                glyphs[code] = OWN[code] if code in OWN else SYMBOLS[LOWSYM[code]]
            continue
        u = cp850(code)
        if 32 <= u < 127:
            glyphs[code] = stroke(*h[u - 32], xs)
            continue
        d = unicodedata.normalize('NFD', chr(u))
        if len(d) == 2 and 32 <= ord(d[0]) < 127 and d[1] in ACCENTS:
            glyphs[code] = compose(stroke(*h[ord(d[0]) - 32], xs), d[1], d[0].isupper())
    return glyphs

def c_bytes(vals, per=24):
    s = []
    for i in range(0, len(vals), per):
        s.append('  ' + ', '.join(str(v) for v in vals[i:i + per]) + ',')
    return '\n'.join(s)

out = ['// Generated by fonts/make_font_data.py from Terminus Font (OFL 1.1), the VGA 8x8 console font',
       '// (public domain) and the Hershey fonts; see the licences in fonts/. Do not edit.',
       '#include "display/lcd/lcd_fonts.h"', '', 'namespace {', '']
for name, w, h, asc, desc, first, last, fn in FONTS:
    data = [0, 1, asc, desc, first, last, w, h]
    for c in range(first, last + 1):
        data += pack(fn(c), w)
    out.append('alignas(4) const uint8_t kFont%s[%d] = {\n%s\n};\n' % (name, len(data), c_bytes(data)))

for u in EXTRA:
    adv, seq = SYMBOLS[u]
    out.append('const int8_t kSymU%X[] = {%d, %d, %s};' % (u, len(seq) // 2, adv, ', '.join(map(str, seq))))
out.append('')
for tag, jhf, xs, sym in (('Uni', 'rowmans', 0.8, True), ('Duplex', 'rowmand', 0.85, False)):
    g = stroke_font(jhf, xs, sym)
    names = {}
    for code, (adv, seq) in sorted(g.items()):
        if sym and code in LOWSYM:
            names[code] = 'kSymU%X' % LOWSYM[code]   # the same glyph as its extra code
            continue
        n = len(seq) // 2
        assert n < 128 and all(-128 <= v < 128 for v in seq), (tag, code)
        out.append('const int8_t k%sG%d[] = {%d, %d, %s};' % (tag, code, n, adv, ', '.join(map(str, seq))))
        names[code] = 'k%sG%d' % (tag, code)
    out.append('const int8_t* const k%sTable[240] = {' % tag)
    out.append(c_bytes([names.get(c, 'nullptr') for c in range(16, 256)], 8))
    out.append('};\n')
out.append('')
out.append('}  // namespace\n')
out.append('const LcdFontExtraCode FONT_UnicodeExtraCodes[20] = {')
for u in EXTRA:
    out.append('  {0x%X, kSymU%X, &FONT_StrokeUnicode.header},' % (u, u))
out.append('  {0, nullptr, nullptr},\n};\n')
out.append('const LcdStrokeFont FONT_StrokeUnicode = {{2, 1, 25, 7, 16, 255, 16, 33}, kUniTable, FONT_UnicodeExtraCodes};')
out.append('const LcdStrokeFont FONT_StrokeDuplex = {{2, 1, 25, 7, 16, 255, 17, 33}, kDuplexTable, nullptr};\n')
names = [f[0] for f in FONTS]
out.append('const LcdFont* const FONT_BuiltinBitmap[%d] = {' % len(names))
out.append('  ' + ', '.join('reinterpret_cast<const LcdFont*>(kFont%s)' % n for n in names) + ',')
out.append('};')
open(OUT, 'w').write('\n'.join(out) + '\n')
