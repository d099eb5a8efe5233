#!/usr/bin/env python3
"""Reads an exported script page with xml.etree and prints what it finds, one
fact a line, for the test to compare:
  ems <n>              number of em elements
  anchors <n>          number of <a name> line anchors
  comment-lt-amp       an em of class r holds both "<" and "&&"
  www-link <href>      an em of class r holds a link whose text starts with "www."
  dotted-anchor <href> a help link whose anchor holds "_" (a dotted name)
  help-link <href>     a keyword's link to the help page
  line-link <href>     a link to a line of the page ("#n")
  longest <n>          characters of the longest line of the pre text
"""
import sys
import xml.etree.ElementTree as ET

root = ET.parse(sys.argv[1]).getroot()
body = root.find("body")
pre = body.find("pre")
ems = list(pre.iter("em"))
print("ems", len(ems))
print("anchors", sum(1 for a in pre.iter("a") if a.get("name") is not None))
for em in ems:
    if em.get("class") == "r":
        text = "".join(em.itertext())
        if "<" in text and "&&" in text:
            print("comment-lt-amp")
        for a in em.iter("a"):
            if (a.text or "").startswith("www."):
                print("www-link", a.get("href"))
for a in pre.iter("a"):
    href = a.get("href") or ""
    if "#" in href and "_" in href.split("#", 1)[1] and not href.startswith("#"):
        print("dotted-anchor", href)
    if "scripting_" in href and a.get("class") == "k":
        print("help-link", href)
    if href.startswith("#"):
        print("line-link", href)
text = "".join(pre.itertext())
print("longest", max(len(line.rstrip("\r")) for line in text.split("\n")))
