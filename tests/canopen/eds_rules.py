"""Checks an EDS or DCF file against the rules of CiA 306 with configparser.

Usage: eds_rules.py FILE eds|dcf [SECTION/KEY ...]
Prints "ok" (or the broken rules, one a line) and then the value of each
SECTION/KEY asked ("<none>" when missing).
"""
import configparser
import re
import sys

FILE_INFO = ["FileName", "FileVersion", "FileRevision", "EDSVersion", "Description", "CreationTime",
             "CreationDate", "CreatedBy", "ModificationTime", "ModificationDate", "ModifiedBy"]
DEVICE_INFO = ["VendorName", "VendorNumber", "ProductName", "ProductNumber", "RevisionNumber", "OrderCode",
               "BaudRate_10", "BaudRate_20", "BaudRate_50", "BaudRate_125", "BaudRate_250", "BaudRate_500",
               "BaudRate_800", "BaudRate_1000", "SimpleBootUpMaster", "SimpleBootUpSlave", "Granularity",
               "DynamicChannelsSupported", "GroupMessaging", "NrOfRXPDO", "NrOfTXPDO", "LSS_Supported"]
ACCESS = {"ro", "wo", "rw", "rwr", "rww", "const"}
LISTS = {"MandatoryObjects": lambda i: i in (0x1000, 0x1001, 0x1018),
         "OptionalObjects": lambda i: (0x1000 <= i <= 0x1FFF and i not in (0x1000, 0x1001, 0x1018)) or i >= 0x6000,
         "ManufacturerObjects": lambda i: 0x2000 <= i <= 0x5FFF}


def check(path, kind):
    errors = []
    raw = open(path, "rb").read()
    if re.search(rb"(?<!\r)\n", raw):
        errors.append("a line does not end with CR LF")
    ini = configparser.ConfigParser(interpolation=None, strict=True)
    ini.optionxform = str
    ini.read_string(raw.decode("latin-1"))

    for s in ["FileInfo", "DeviceInfo", "DummyUsage", "Comments"] + list(LISTS):
        if not ini.has_section(s):
            errors.append("missing section " + s)
    if errors:
        return ini, errors
    fi = ini["FileInfo"]
    for k in FILE_INFO:
        if k not in fi:
            errors.append("FileInfo lacks " + k)
    if fi.get("EDSVersion") != "4.0":
        errors.append("EDSVersion is not 4.0")
    for k in ("CreationTime", "ModificationTime"):
        if not re.fullmatch(r"(0[1-9]|1[0-2]):[0-5]\d(AM|PM)", fi.get(k, "")):
            errors.append("bad time " + k)
    for k in ("CreationDate", "ModificationDate"):
        if not re.fullmatch(r"(0[1-9]|1[0-2])-(0[1-9]|[12]\d|3[01])-\d{4}", fi.get(k, "")):
            errors.append("bad date " + k)
    for k in DEVICE_INFO:
        if k not in ini["DeviceInfo"]:
            errors.append("DeviceInfo lacks " + k)
    for n in range(1, 8):
        if ini["DummyUsage"].get("Dummy%04d" % n) not in ("0", "1"):
            errors.append("DummyUsage Dummy%04d" % n)
    lines = int(ini["Comments"].get("Lines", "-1"))
    if lines < 0:
        errors.append("Comments lack Lines")
    for n in range(1, lines + 1):
        if "Line%d" % n not in ini["Comments"]:
            errors.append("Comments lack Line%d" % n)
    if kind == "dcf":
        if not ini.has_section("DeviceComissioning") or "NodeID" not in ini["DeviceComissioning"]:
            errors.append("DCF without DeviceComissioning NodeID")

    listed = set()
    for name, belongs in LISTS.items():
        sec = ini[name]
        count = int(sec.get("SupportedObjects", "-1"))
        numbered = [k for k in sec if k != "SupportedObjects"]
        if sorted(numbered, key=int) != [str(n) for n in range(1, count + 1)]:
            errors.append(name + ": numbered keys do not match SupportedObjects")
        for k in numbered:
            v = sec[k]
            if not re.fullmatch(r"0x[0-9A-F]{4}", v):
                errors.append(name + " key %s: %s" % (k, v))
                continue
            index = int(v, 16)
            if not belongs(index):
                errors.append("0x%04X listed under %s" % (index, name))
            if not ini.has_section("%X" % index):
                errors.append("no section for 0x%04X" % index)
            listed.add("%X" % index)
    for name, belongs in (("MandatoryObjects", None),):
        for must in (0x1000, 0x1001, 0x1018):
            if "%X" % must not in listed:
                errors.append("mandatory object 0x%04X missing" % must)

    object_re = re.compile(r"([0-9A-F]+)(?:sub([0-9A-F]+))?")
    for s in ini.sections():
        m = object_re.fullmatch(s)
        if not m:
            continue
        sec = ini[s]
        index, sub = m.group(1), m.group(2)
        if index not in listed:
            errors.append("section %s not listed" % s)
        if "ParameterName" not in sec:
            errors.append(s + " lacks ParameterName")
        subnumber = int(sec.get("SubNumber", "0"), 0)
        if sub is None:
            if "ObjectType" not in sec:
                errors.append(s + " lacks ObjectType")
            if subnumber:
                subs = [t for t in ini.sections() if re.fullmatch(index + r"sub[0-9A-F]+", t)]
                if len(subs) != subnumber:
                    errors.append("%s: SubNumber %d, %d sub-sections" % (s, subnumber, len(subs)))
                if int(sec.get("ObjectType", "0"), 0) not in (8, 9):
                    errors.append(s + " with sub-sections is no ARRAY or RECORD")
        carries = sub is not None or subnumber == 0
        if carries:
            dt = sec.get("DataType", "")
            if not re.fullmatch(r"0x[0-9A-F]{4}", dt):
                errors.append(s + " DataType " + dt)
            if sec.get("AccessType") not in ACCESS:
                errors.append(s + " AccessType")
            if sec.get("PDOMapping") not in ("0", "1"):
                errors.append(s + " PDOMapping")
            # The writer leaves out an empty default: empty texts and domains.
            if "DefaultValue" not in sec and dt not in ("0x0009", "0x000F"):
                errors.append(s + " lacks DefaultValue")
        if kind == "eds" and ("ParameterValue" in sec or "Denotation" in sec):
            errors.append(s + ": an EDS with DCF keys")
    return ini, errors


def main():
    path, kind = sys.argv[1], sys.argv[2]
    ini, errors = check(path, kind)
    print("ok" if not errors else "\n".join(errors))
    for q in sys.argv[3:]:
        section, key = q.split("/", 1)
        print(ini[section][key] if ini.has_section(section) and key in ini[section] else "<none>")
    return 0


sys.exit(main())
