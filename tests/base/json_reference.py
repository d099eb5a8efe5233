#!/usr/bin/env python3
"""Python's own json module as the reference of the JSON reader and writer.

docs        prints pairs of lines: a document written by json.dumps, then the
            values it holds as "name-hex<TAB>count<TAB>value-float.hex<TAB>flag<TAB>list-length"
loads FILE  reads lines "original-hex<TAB>whole(0/1)<TAB>json-string" and checks
            that json.loads gives the original text (a prefix of it when cut);
            prints "ok N" or one "FAIL ..." line per bad line
"""
import json
import random
import sys

POOL = (
    [chr(c) for c in range(0x20, 0x7F)] * 3
    + ['"', '\\', '/', '\t', '\n', '\r', '\b', '\f', '\x01', '\x1f', '\x7f']
    + ['\u00e9', '\u00fc', '\u20ac', '\u4e2d', '\U0001F600', '\U00010348']
)


def random_text(rng, longest):
    return ''.join(rng.choice(POOL) for _ in range(rng.randint(0, longest)))


def random_float(rng):
    kind = rng.randint(0, 4)
    if kind == 0:
        return rng.uniform(-1000, 1000)
    if kind == 1:
        return rng.uniform(-1, 1) * 10 ** rng.randint(-300, 300)
    if kind == 2:
        return float(rng.randint(-10 ** 6, 10 ** 6))
    if kind == 3:
        return rng.choice([0.0, -0.0, 0.25, -0.25, 1e-320, 1.7976931348623157e308])
    return rng.random()


def random_value(rng, depth):
    kind = rng.randint(0, 6 if depth < 4 else 4)
    if kind == 0:
        return rng.randint(-2 ** 31, 2 ** 31 - 1)
    if kind == 1:
        return random_text(rng, 8)
    if kind == 2:
        return random_float(rng)
    if kind == 3:
        return rng.choice([True, False, None])
    if kind == 4:
        return []
    if kind == 5:
        return [random_value(rng, depth + 1) for _ in range(rng.randint(0, 4))]
    return {random_text(rng, 5): random_value(rng, depth + 1) for _ in range(rng.randint(0, 3))}


def docs():
    rng = random.Random(129)
    for i in range(300):
        name = random_text(rng, 30).replace('\x00', '')
        count = rng.randint(-2 ** 31, 2 ** 31 - 1)
        value = random_float(rng)
        flag = rng.choice([True, False])
        items = [random_value(rng, 1) for _ in range(rng.randint(0, 6))]
        members = [
            ('Name', name), ('Count', count), ('Value', value), ('Flag', flag), ('List', items),
            # Decoys: a nested Name, names that begin like the wanted ones.
            ('Inner', {'Name': 'decoy', 'Count': 0, 'Value': 0.5}),
            ('N', 'short'), ('Names', 'long'), ('Count2', 7), ('Nothing', None),
        ]
        rng.shuffle(members)
        doc = json.dumps(dict(members), ensure_ascii=bool(i % 2),
                         indent=rng.choice([None, 1, '\t']),
                         separators=rng.choice([None, (',', ':'), (' , ', ' : ')]))
        print(doc.replace('\n', '\r') if i % 5 == 0 else doc.replace('\n', ' '))
        print('%s\t%d\t%s\t%d\t%d' % (name.encode('utf-8').hex() or '-', count, value.hex(), int(flag), len(items)))


def loads(path):
    bad = 0
    lines = open(path, 'rb').read().split(b'\n')
    checked = 0
    for line in lines:
        if not line:
            continue
        original_hex, whole, written = line.split(b'\t', 2)
        original = bytes.fromhex(original_hex.decode()).decode('latin-1')
        try:
            value = json.loads(written.decode('latin-1'))
        except ValueError as e:
            print('FAIL %s: %s' % (written[:80], e))
            bad += 1
            continue
        ok = value == original if whole == b'1' else original.startswith(value)
        if not ok:
            print('FAIL %r from %r' % (value[:60], original[:60]))
            bad += 1
        checked += 1
    if not bad:
        print('ok %d' % checked)


if __name__ == '__main__':
    if sys.argv[1] == 'docs':
        docs()
    elif sys.argv[1] == 'loads':
        loads(sys.argv[2])
