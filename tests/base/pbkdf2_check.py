"""Prints PBKDF2-HMAC-SHA256 in hexadecimal, as hashlib computes it.
Arguments: the password (UTF-8), the salt in hexadecimal, the rounds."""
import hashlib
import sys

print(hashlib.pbkdf2_hmac("sha256", sys.argv[1].encode("utf-8"), bytes.fromhex(sys.argv[2]), int(sys.argv[3])).hex())
