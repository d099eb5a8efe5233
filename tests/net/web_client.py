"""HTTP clients of the web server, driven over stdin/stdout, one line each way;
texts travel hex-encoded (Latin-1).

Argument: the server's port on 127.0.0.1. Commands:
  req CLIENT METHOD PATH HEADERS BODY  (BODY "-" for none, "=" empty; HEADERS are
      "Name: value" lines)             -> "STATUS HEADERS BODY"
      Each client keeps the cookies the server set (http.cookies) and sends
      them with its later requests.
  json CLIENT PATH                     -> "STATUS KEY VALUE KEY VALUE ..."
      A GET whose body json.loads reads as an object; each member's value as
      str() gives it.
  split HEAD BODY K,K,...              -> "REPLY REPLY ..."
      One raw connection per K: the head and the first K body bytes, a pause,
      then the rest; each reply is what came back until the server closed.
  quit
"""
import http.client
import http.cookies
import json
import socket
import sys
import time

port = int(sys.argv[1])
jars = {}


def unhex(text):
    return bytes.fromhex(text).decode("latin-1")


def tohex(text):
    return text.encode("latin-1").hex() or "-"


def request(client, method, path, header_text, body):
    jar = jars.setdefault(client, http.cookies.SimpleCookie())
    headers = {}
    for line in header_text.split("\r\n"):
        if ":" in line:
            name, value = line.split(":", 1)
            headers[name.strip()] = value.strip()
    if len(jar) and "Cookie" not in headers:
        headers["Cookie"] = "; ".join(f"{k}={m.value}" for k, m in jar.items())
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    conn.request(method, path, body=body.encode("latin-1") if body is not None else None, headers=headers)
    r = conn.getresponse()
    data = r.read()
    for value in r.headers.get_all("Set-Cookie") or []:
        jar.load(value)
        for key, morsel in list(jar.items()):
            if morsel["max-age"] == "0":
                del jar[key]
    conn.close()
    head = "".join(f"{k}: {v}\r\n" for k, v in r.getheaders())
    return f"{r.status} {tohex(head)} {tohex(data.decode('latin-1'))}"


def split(head, body, at):
    replies = []
    for k in at:
        s = socket.create_connection(("127.0.0.1", port), timeout=10)
        s.sendall((head + body[:k]).encode("latin-1"))
        time.sleep(0.01)
        s.sendall(body[k:].encode("latin-1"))
        got = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            got += chunk
        s.close()
        replies.append(tohex(got.decode("latin-1")))
    return " ".join(replies)


for line in sys.stdin:
    w = line.split()
    if not w or w[0] == "quit":
        break
    try:
        if w[0] == "json":
            conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
            conn.request("GET", unhex(w[2]))
            r = conn.getresponse()
            obj = json.loads(r.read().decode("utf-8"))
            conn.close()
            reply = str(r.status) + "".join(f" {tohex(k)} {tohex(str(v))}" for k, v in obj.items())
        elif w[0] == "req":
            body = None if w[5] == "-" else "" if w[5] == "=" else unhex(w[5])
            reply = request(w[1], w[2], unhex(w[3]), "" if w[4] == "-" else unhex(w[4]), body)
        else:
            reply = split(unhex(w[1]), unhex(w[2]), [int(k) for k in w[3].split(",")])
    except Exception as e:  # the test shows what went wrong
        reply = "error " + repr(e).replace(" ", "_")
    print(reply, flush=True)
