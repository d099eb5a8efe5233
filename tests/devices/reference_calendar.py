#!/usr/bin/env python3
"""Independent calendar values for the system-services tests, from Python's datetime.

Usage: reference_calendar.py dates|pictures
dates:    "year month day mjd weekday(0=Sunday)"
pictures: "seconds|YYYY-MM-DD hh:mm:ss|DD-MMM-YY h:mm|D.M.YYY m:s|Mmm"
"""
import datetime
import random
import sys

MJD_EPOCH = datetime.date(1858, 11, 17).toordinal()


def dates():
    rnd = random.Random(6102)
    days = [datetime.date(1582, 10, 15), datetime.date(1970, 1, 1), datetime.date(2000, 1, 1),
            datetime.date(2000, 2, 29), datetime.date(2100, 3, 1), datetime.date(9999, 12, 31)]
    lo, hi = datetime.date(1582, 10, 15).toordinal(), datetime.date(9999, 12, 31).toordinal()
    days += [datetime.date.fromordinal(rnd.randrange(lo, hi + 1)) for _ in range(2000)]
    for d in days:
        print("%d %d %d %d %d" % (d.year, d.month, d.day, d.toordinal() - MJD_EPOCH, d.isoweekday() % 7))


def pictures():
    rnd = random.Random(6103)
    secs = [0, 951782400, 86399, 4294967295] + [rnd.randrange(0, 2 ** 32) for _ in range(500)]
    epoch = datetime.datetime(1970, 1, 1)
    for s in secs:
        t = epoch + datetime.timedelta(seconds=s)
        mon = t.strftime("%b")
        print("%d|%s|%02d-%s-%02d %d:%02d|%d.%d.%03d %d:%d|%s" % (
            s, t.strftime("%Y-%m-%d %H:%M:%S"), t.day, mon.upper(), t.year % 100, t.hour, t.minute,
            t.day, t.month, t.year % 1000, t.minute, t.second, mon))


if __name__ == "__main__":
    {"dates": dates, "pictures": pictures}[sys.argv[1]]()
