#!/usr/bin/python3
"""Holds N connections from SOURCE (a loopback address) for the given seconds, reconnecting when
the service cuts one. Mode "head": each sends a request head one byte a second. Mode "body":
each sends a POST head with Content-Length 60000 at once, then one body byte a second.

    slow.py PORT COUNT SECONDS [SOURCE [head|body]]"""
import resource, socket, sys, time
port, count, seconds = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
source = sys.argv[4] if len(sys.argv) > 4 else "127.0.0.2"
mode = sys.argv[5] if len(sys.argv) > 5 else "head"
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, max(soft, count + 64)), hard))
if mode == "head":
    start, trickle = b"", b"GET /robots.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + b"a" * 4096
else:
    start = (b"POST /api/v1/auth/verify HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
             b"Content-Length: 60000\r\n\r\n")
    trickle = b" " * 60000

def connect():
    s = socket.socket()
    s.setblocking(False)
    s.bind((source, 0))
    try:
        s.connect(("127.0.0.1", port))
    except BlockingIOError:
        pass
    return [s, 0, False]

conns = [connect() for _ in range(count)]
end = time.time() + seconds
cut = 0
while time.time() < end:
    for c in conns:
        try:
            if not c[2]:
                c[0].send(start)  # once connected (a send before raises and is tried again)
                c[2] = True
            c[0].send(trickle[c[1] % len(trickle):c[1] % len(trickle) + 1])
            c[1] += 1
        except (BlockingIOError, InterruptedError):
            pass
        except OSError:
            c[0].close()
            cut += 1
            c[:] = connect()
    time.sleep(1)
print("SLOW %d" % cut)
