#!/usr/bin/env python3
"""Adds an access password to the tool's password file.

  access_password.py <level> [file]

The password is read from the terminal without echo (or, when standard input
is not a terminal, from its first line); it is never an argument, so it stays
out of the shell's history and the process list. The file (default: beside the
executable, build/Korvo_CANopenTerminalPanelwright.access) gets one line
"<level> pbkdf2-sha256$<rounds>$<salt hex>$<digest hex>": PBKDF2-HMAC-SHA256
over the password with a random 16-byte salt, 32-byte digest, the form the
tool checks. The password itself is not written. Levels 1 to 9; level 8 lets
the disclaimer be switched off, level 9 also allows the firmware update.
"""
import getpass
import hashlib
import os
import secrets
import sys

ROUNDS = 100000
DEFAULT_FILE = os.path.join("build", "Korvo_CANopenTerminalPanelwright.access")


def make_hash(password, rounds=ROUNDS):
    salt = secrets.token_bytes(16)
    digest = hashlib.pbkdf2_hmac("sha256", password.encode("utf-8"), salt, rounds, 32)
    return "pbkdf2-sha256$%d$%s$%s" % (rounds, salt.hex(), digest.hex())


def main():
    if len(sys.argv) not in (2, 3) or not sys.argv[1].isdigit() or not 1 <= int(sys.argv[1]) <= 9:
        sys.exit(__doc__)
    level = int(sys.argv[1])
    path = sys.argv[2] if len(sys.argv) == 3 else DEFAULT_FILE
    if sys.stdin.isatty():
        password = getpass.getpass("Password for level %d: " % level)
        if getpass.getpass("Again: ") != password:
            sys.exit("The two entries differ; nothing written.")
    else:
        password = sys.stdin.readline().rstrip("\r\n")
    if not password or len(password) > 80:
        sys.exit("A password has 1 to 80 characters; nothing written.")
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o600)
    with os.fdopen(fd, "a") as out:
        out.write("%d %s\n" % (level, make_hash(password)))
    print("Level %d added to %s" % (level, path))


if __name__ == "__main__":
    main()
