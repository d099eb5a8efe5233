"""Clients that guess the web login's password as fast as the server answers,
each from its own loopback address, driven over stdin/stdout.

Arguments: the server's port on 127.0.0.1 and the number of clients N; client
i sends from 127.0.0.(2 + i). Commands, one per line:
  go MS [LEAST]
          -> "started" at once, then, after MS ms and once LEAST tries have
             been answered or failed (30 s at most), "done TRIES CHECKED
             WAITED OTHER FAILED ELAPSED": the answers of all clients together
             (checked: "Wrong password", waited: "Too many wrong passwords",
             other: any other answer), the tries whose connection failed and
             the ms from start to the last try's end
  quit
"""
import socket
import sys
import threading
import time

port, count = int(sys.argv[1]), int(sys.argv[2])


def going(stop_at, least, counts, lock, cap):
    now = time.monotonic()
    if now >= cap:
        return False
    with lock:
        answered = sum(counts.values())
    return now < stop_at or answered < least


def guess(source, stop_at, least, cap, counts, lock):
    n = 0
    while going(stop_at, least, counts, lock, cap):
        body = "password1=guess%d\r\nlogin=Login\r\n" % n
        n += 1
        request = ("POST /setup.htm HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n"
                   "Content-Length: %d\r\n\r\n%s" % (len(body), body)).encode()
        try:
            s = socket.create_connection(("127.0.0.1", port), timeout=10, source_address=(source, 0))
            s.sendall(request)
            got = b"".join(iter(lambda: s.recv(65536), b""))  # up to the server's close
            s.close()
            key = ("checked" if b"Wrong password." in got else
                   "waited" if b"Too many wrong passwords" in got else "other")
        except OSError:
            key = "failed"
        with lock:
            counts[key] += 1


for line in sys.stdin:
    words = line.split()
    if not words or words[0] == "quit":
        break
    if words[0] == "go":
        ms = int(words[1])
        least = int(words[2]) if len(words) > 2 else 0
        counts = {"checked": 0, "waited": 0, "other": 0, "failed": 0}
        lock = threading.Lock()
        begin = time.monotonic()
        stop_at, cap = begin + ms / 1000.0, begin + 30.0
        threads = [threading.Thread(target=guess, args=("127.0.0.%d" % (2 + i), stop_at, least, cap, counts, lock))
                   for i in range(count)]
        print("started", flush=True)
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        tries = counts["checked"] + counts["waited"] + counts["other"]
        elapsed = int((time.monotonic() - begin) * 1000)
        print("done", tries, counts["checked"], counts["waited"], counts["other"], counts["failed"], elapsed,
              flush=True)
