"""Independent side of the script file tests.

  texts <folder>   writes text files in UTF-8, UTF-16LE/BE and UTF-32LE/BE
                   with byte-order marks and CR LF, CR and LF line ends, and
                   prints for each "FILE <name>" and then one "LINE <hex>" per
                   line that read_line must give (Python's own decoding, a
                   lone surrogate as U+FFFD, split at CR, a line feed dropped at
                   the start of a line), as UTF-8 bytes in hex.
  unpack <path>    reads the file the write test made with struct.unpack and
                   prints its values.
  stat <folder>    prints name, size and local modification time of each file.
"""
import codecs
import os
import struct
import sys
import time

TEXT = "Grüße 1 €\r\nzweite Zeile\r\n\r\n𝄞 Noten\rletzte"
ENCODINGS = [
    ("utf8", codecs.BOM_UTF8, "utf-8"),
    ("u16le", codecs.BOM_UTF16_LE, "utf-16-le"),
    ("u16be", codecs.BOM_UTF16_BE, "utf-16-be"),
    ("u32le", codecs.BOM_UTF32_LE, "utf-32-le"),
    ("u32be", codecs.BOM_UTF32_BE, "utf-32-be"),
]
ENDINGS = [("crlf", "\r\n"), ("cr", "\r"), ("lf", "\n")]


def read_lines(decoded):
    """The lines read_line gives until the end of the file is reported."""
    lines, pos, n = [], 0, len(decoded)
    while True:
        chars = []
        while pos < n and decoded[pos] == "\n" and not chars:
            pos += 1
        ended = False
        while pos < n:
            c = decoded[pos]
            if c == "\r":
                pos += 1
                ended = True
                break
            if c == "\0":
                break
            chars.append(c)
            pos += 1
        lines.append("".join(chars))
        if not ended:
            return lines


def texts(folder):
    for tag, mark, codec in ENCODINGS:
        for ending_tag, ending in ENDINGS:
            text = TEXT.replace("\r\n", ending).replace("\r", ending) if ending != "\r\n" else TEXT
            name = "%s_%s.txt" % (tag, ending_tag)
            data = mark + text.encode(codec)
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
            print("FILE", name)
            for line in read_lines(data[len(mark):].decode(codec, errors="replace")):
                print("LINE", line.encode("utf-8").hex() or "-")
    # Lone surrogates in UTF-16: what Python decodes with errors="replace".
    for tag, mark, codec in ENCODINGS[1:3]:
        name = "%s_lone.txt" % tag
        raw = "a\ud800b\r\udc00c\r\ud83d".encode(codec, errors="surrogatepass")
        with open(os.path.join(folder, name), "wb") as f:
            f.write(mark + raw)
        print("FILE", name)
        for line in read_lines(raw.decode(codec, errors="replace")):
            print("LINE", line.encode("utf-8").hex() or "-")


def unpack(path):
    with open(path, "rb") as f:
        data = f.read()
    values = struct.unpack("<if2sBHI3s", data)
    print(len(data), values[0], "%.3f" % values[1], values[2].decode(), values[3], values[4], values[5],
          values[6].hex())


def stat(folder):
    for name in sorted(os.listdir(folder)):
        st = os.stat(os.path.join(folder, name))
        t = time.localtime(st.st_mtime)
        print(name, st.st_size, t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec)


def main():
    {"texts": texts, "unpack": unpack, "stat": stat}[sys.argv[1]](sys.argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main())
