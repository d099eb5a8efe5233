"""Prints the keys of one section of an INI file as configparser reads it.

Usage: read_ini_section.py FILE SECTION -> "key=value" lines (key case kept).
"""
import configparser
import sys

ini = configparser.ConfigParser(interpolation=None)
ini.optionxform = str
ini.read(sys.argv[1], encoding="latin-1")
for key, value in ini[sys.argv[2]].items():
    print("%s=%s" % (key, value))
