"""A TCP peer for the script socket tests, driven over stdin/stdout.

Input lines, and what each prints when done:
  listen BACKLOG  listens on 127.0.0.1, port chosen by the system: "port N"
  fill            connects to its own listener once, so that a listener with
                  backlog 0 has a full queue: "filled"
  accept          accepts one connection: "accepted"
  connect PORT    connects to 127.0.0.1:PORT: "connected LOCALPORT"
  send HEX        sends the bytes: "sent"
  recv N          reads N bytes: "got HEX", then "eof" when the other side
                  closed before N bytes came
  close           closes the connection: "closed"
  quit            ends
Every blocking call gives up after 5 seconds ("timeout").
"""
import socket
import sys

listener = None
conn = None
fillers = []

for line in sys.stdin:
    words = line.split()
    if not words or words[0] == "quit":
        break
    try:
        if words[0] == "listen":
            listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            listener.bind(("127.0.0.1", 0))
            listener.listen(int(words[1]))
            print("port", listener.getsockname()[1], flush=True)
        elif words[0] == "fill":
            f = socket.create_connection(listener.getsockname(), timeout=5)
            fillers.append(f)
            print("filled", flush=True)
        elif words[0] == "accept":
            listener.settimeout(5)
            conn, _ = listener.accept()
            conn.settimeout(5)
            print("accepted", flush=True)
        elif words[0] == "connect":
            conn = socket.create_connection(("127.0.0.1", int(words[1])), timeout=5)
            print("connected", conn.getsockname()[1], flush=True)
        elif words[0] == "send":
            conn.sendall(bytes.fromhex(words[1] if len(words) > 1 else ""))
            print("sent", flush=True)
        elif words[0] == "recv":
            want = int(words[1])
            data = b""
            closed = False
            while len(data) < want:
                chunk = conn.recv(want - len(data))
                if not chunk:
                    closed = True
                    break
                data += chunk
            print("got", data.hex(), flush=True)
            if closed:
                print("eof", flush=True)
        elif words[0] == "close":
            conn.close()
            conn = None
            print("closed", flush=True)
    except socket.timeout:
        print("timeout", flush=True)
