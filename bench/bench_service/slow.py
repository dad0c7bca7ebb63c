#!/usr/bin/python3
"""Holds N connections that each send a request head one byte a second (reconnecting when
the service cuts one) for the given seconds."""
import socket, sys, time
port, count, seconds = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
head = b"GET /robots.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + b"a" * 4096
conns = []
def connect():
    s = socket.socket()
    s.setblocking(False)
    try:
        s.connect(("127.0.0.1", port))
    except BlockingIOError:
        pass
    return [s, 0]
conns = [connect() for _ in range(count)]
end = time.time() + seconds
cut = 0
while time.time() < end:
    for c in conns:
        try:
            c[0].send(head[c[1] % len(head):c[1] % len(head) + 1])
            c[1] += 1
        except (BlockingIOError, InterruptedError):
            pass
        except OSError:
            c[0].close()
            cut += 1
            c[:] = connect()
    time.sleep(1)
print("SLOW cut %d" % cut)
