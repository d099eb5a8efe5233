"""Clients that guess the web login's password as fast as the server answers,
each from its own loopback address, driven over stdin/stdout.

Arguments: the server's port on 127.0.0.1 and the number of clients N; client
i sends from 127.0.0.(2 + i). Commands, one per line:
  go MS   -> "started" at once, then after MS ms "done TRIES CHECKED WAITED
             OTHER FAILED": the answers of all clients together (checked:
             "Wrong password", waited: "Too many wrong passwords", other: any
             other answer) and the tries whose connection failed
  quit
"""
import socket
import sys
import threading
import time

port, count = int(sys.argv[1]), int(sys.argv[2])


def guess(source, stop_at, counts, lock):
    n = 0
    while time.monotonic() < stop_at:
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
        counts = {"checked": 0, "waited": 0, "other": 0, "failed": 0}
        lock = threading.Lock()
        stop_at = time.monotonic() + ms / 1000.0
        threads = [threading.Thread(target=guess, args=("127.0.0.%d" % (2 + i), stop_at, counts, lock))
                   for i in range(count)]
        print("started", flush=True)
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        tries = counts["checked"] + counts["waited"] + counts["other"]
        print("done", tries, counts["checked"], counts["waited"], counts["other"], counts["failed"], flush=True)
