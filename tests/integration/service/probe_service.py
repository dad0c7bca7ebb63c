#!/usr/bin/python3
"""Sends hostile requests to a fresh zebdocs-service and checks that it stays up, answers
each as its API document says, and keeps its memory and database within bounds under a
flood of requests without a session.

    probe_service.py --service PATH [--flood N] [--report]

Exit status 0 when every check held; the failures are listed on stderr otherwise.
"""

import argparse
import http.client
import json
import os
import re
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what, file=sys.stderr)
    return ok


class Service:
    def __init__(self, exe, args, data=None):
        self.data = data or tempfile.mkdtemp(prefix="zeb-probe-")
        self.proc = subprocess.Popen([exe, "--listen", "127.0.0.1:0", "--data", self.data] + args,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        line = self.proc.stdout.readline().decode()
        m = re.match(r"listening on 127\.0\.0\.1:(\d+)$", line.strip())
        if not m:
            raise RuntimeError("the service did not announce its port: %r" % line)
        self.port = int(m.group(1))
        # The log is read on the way, so that the pipe never fills up.
        self.log = []
        threading.Thread(target=self._drain, daemon=True).start()

    def _drain(self):
        for line in self.proc.stdout:
            if len(self.log) < 200000:
                self.log.append(line)

    def alive(self):
        return self.proc.poll() is None

    def rss_kib(self):
        with open("/proc/%d/status" % self.proc.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def db_bytes(self):
        total = 0
        for name in ("zebdocs.sqlite", "zebdocs.sqlite-wal"):
            path = os.path.join(self.data, name)
            if os.path.exists(path):
                total += os.path.getsize(path)
        return total

    def stop(self):
        self.proc.terminate()
        try:
            code = self.proc.wait(20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            code = -1
        shutil.rmtree(self.data, ignore_errors=True)
        return code

    def connect(self, peer="127.0.0.1", timeout=10):
        """A new connection from peer (any loopback address)."""
        return socket.create_connection(("127.0.0.1", self.port), timeout=timeout, source_address=(peer, 0))

    def raw(self, data, timeout=10, peer="127.0.0.1"):
        """Sends bytes as they are; returns everything answered until the service closes (or times out)."""
        s = self.connect(peer, timeout)
        try:
            s.sendall(data)
        except OSError:
            pass
        out = b""
        try:
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                out += chunk
                if complete(out):
                    break
        except socket.timeout:
            out += b"<timeout>"
        except OSError:
            pass
        s.close()
        return out

    def call(self, method, path, body=None, headers=None, peer="127.0.0.1"):
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30, source_address=(peer, 0))
        h = dict(headers or {})
        data = body
        if isinstance(body, (dict, list)):
            data = json.dumps(body).encode()
            h.setdefault("Content-Type", "application/json")
        c.request(method, path, body=data, headers=h)
        r = c.getresponse()
        raw = r.read()
        c.close()
        env = None
        try:
            env = json.loads(raw)
        except ValueError:
            pass
        return r.status, env, raw, r


def complete(answer):
    """True once answer holds a whole response (head and the body its Content-Length gives)."""
    end = answer.find(b"\r\n\r\n")
    if end < 0:
        return False
    m = re.search(rb"\r\ncontent-length: *(\d+)", answer[:end], re.I)
    return m is not None and len(answer) >= end + 4 + int(m.group(1))


def status_of(answer):
    m = re.match(rb"HTTP/1\.1 (\d{3}) ", answer)
    return int(m.group(1)) if m else 0


def probe_heads(svc):
    """Bad request lines and heads: each gets the documented status, or a closed connection."""
    cases = [
        ("no request line", b"NONSENSE\r\n\r\n", {400}),
        ("binary line", b"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", {400}),
        ("no version", b"GET /robots.txt\r\nHost: x\r\n\r\n", {0, 400, 505}),
        ("unknown version", b"GET /robots.txt HTTP/9.9\r\nHost: x\r\n\r\n", {505, 400}),
        # The library reads the method up to the NUL ("G"): no such method anywhere.
        ("NUL in the method", b"G\x00T / HTTP/1.1\r\nHost: x\r\n\r\n", {0, 400, 405}),
        ("escape sequence in the method", b"G\x1b[2JT / HTTP/1.1\r\nHost: x\r\n\r\n", {0, 400}),
        ("no Host", b"GET /robots.txt HTTP/1.1\r\n\r\n", {400}),
        ("space before colon", b"GET /robots.txt HTTP/1.1\r\nHost : x\r\n\r\n", {400}),
        ("target without slash", b"GET robots.txt HTTP/1.1\r\nHost: x\r\n\r\n", {400}),
        ("asterisk target", b"OPTIONS * HTTP/1.1\r\nHost: x\r\n\r\n", {400}),
        ("absolute target", b"GET http://evil.example/robots.txt HTTP/1.1\r\nHost: x\r\n\r\n", {400, 404}),
        ("NUL in the path", b"GET /static/zeb.js%00.png HTTP/1.1\r\nHost: x\r\n\r\n", {400}),
        ("CRLF in the path", b"GET /%0d%0aSet-Cookie:%20a=b HTTP/1.1\r\nHost: x\r\n\r\n", {400}),
        ("100 KiB target", b"GET /" + b"a" * 100000 + b" HTTP/1.1\r\nHost: x\r\n\r\n", {414, 431}),
        ("40 KiB header", b"GET / HTTP/1.1\r\nHost: x\r\nX-A: " + b"a" * 40000 + b"\r\n\r\n", {431}),
        ("negative length", b"POST /api/v1/auth/verify HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n\r\n", {400}),
        ("length not a number", b"POST /api/v1/auth/verify HTTP/1.1\r\nHost: x\r\nContent-Length: 1x\r\n\r\n", {400}),
        ("length past 2^64",
         b"POST /api/v1/auth/verify HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999999999999999\r\n\r\n",
         {400, 413}),
        ("two lengths", b"POST /api/v1/auth/verify HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n"
                        b"Content-Length: 3\r\n\r\n{}", {400}),
        ("chunked", b"POST /api/v1/auth/verify HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
         {411, 400}),
        ("HTTP/2 preface", b"PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", {505, 400}),
        ("LF line ends", b"GET /robots.txt HTTP/1.1\nHost: x\nConnection: close\n\n", {200}),
        # What the library cuts at a NUL or lets through leniently: refused, not served.
        ("NUL in a header value", b"GET /robots.txt HTTP/1.1\r\nHost: x\r\nRange: bytes=0-1\x00\r\n\r\n", {400}),
        ("NUL inside a header value", b"GET /robots.txt HTTP/1.1\r\nHost: x\r\nX-A: a\x00b\r\n\r\n", {400}),
        ("NUL in the path", b"GET /static/zeb\x00.js HTTP/1.1\r\nHost: x\r\n\r\n", {400}),
        ("NUL after the version", b"GET /robots.txt HTTP/1.1\x00\r\nHost: x\r\n\r\n", {400}),
        ("bare CR in a value", b"GET /robots.txt HTTP/1.1\r\nHost: x\r\nX-A: a\rb\r\n\r\n", {400}),
        ("space in a header name", b"GET /robots.txt HTTP/1.1\r\nHost: x\r\nX A: b\r\n\r\n", {400}),
        ("two Host headers", b"GET /robots.txt HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n", {400}),
        ("folded header line", b"GET /robots.txt HTTP/1.1\r\nHost: x\r\nX-A: a\r\n b\r\n\r\n", {400}),
        ("HTTP/1.0 without Host", b"GET /robots.txt HTTP/1.0\r\n\r\n", {200}),
    ]
    for name, raw, expected in cases:
        answer = svc.raw(raw)
        st = status_of(answer)
        check(b"<timeout>" not in answer, "head %s: left hanging" % name)
        check(st in expected, "head %s: status %d, expected one of %s (%r)" % (name, st, sorted(expected),
                                                                              answer[:60]))
        # One answer with one head, whose body is as long as it says (not the head sent twice).
        # The library answers a malformed Content-Length itself, before any hook of ours, and
        # (version 0.9.75) with its head twice: those are left out.
        if st and name not in ("negative length", "length not a number", "length past 2^64"):
            end = answer.find(b"\r\n\r\n")
            m = re.search(rb"\r\ncontent-length: *(\d+)", answer[:end], re.I)
            check(answer.count(b"HTTP/1.1 ") == 1 and m is not None and len(answer) == end + 4 + int(m.group(1)),
                  "head %s: the answer is not one head and its body (%r)" % (name, answer[:120]))
        check(svc.alive(), "head %s: the service died" % name)


def sign_in(svc, identity="wx-li", kind=2):
    st, env, _, _ = svc.call("POST", "/api/v1/web/identity-login", {"type": kind, "identity": identity})
    ssid = env["data"]["ssid"]
    st, env, _, _ = svc.call("POST", "/api/v1/session/ssid", {"ssid": ssid})
    check(st == 200, "sign-in of %s: %d" % (identity, st))
    return env["data"]["sessionId"]


def probe_api(svc, sid, foreign):
    auth = {"X-Zeb-Session": sid}
    st, env, _, _ = svc.call("GET", "/api/v1/files?groupid=2&parentid=0", headers=auth)
    items = {i["fname"]: i for i in env["data"]["items"]}
    txt = items["说明.txt"]
    size = txt["fsize"]
    path = "/api/v1/files/%s/content" % txt["id"]

    # Ranges: (header, status, expected body length)
    ranges = [
        ("bytes=0-0", 206, 1), ("bytes=-1", 206, 1), ("bytes=0-", 206, size),
        ("bytes=%d-" % (size - 1), 206, 1), ("bytes=0-99999999999", 206, size),
        ("bytes=%d-" % size, 416, None), ("bytes=5-1", 416, None), ("bytes=0-1,2-3", 416, None),
        ("bytes=abc", 416, None), ("bytes=-0", 416, None), ("bytes=-", 416, None),
        ("bytes=99999999999999999999999-", 416, None), ("items=0-1", 416, None),
        ("bytes= 0-1", 416, None), ("bytes=-99999999999999999999", 416, None),
    ]
    for header, want, length in ranges:
        st, env, raw, r = svc.call("GET", path, headers=dict(auth, Range=header))
        check(st == want, "range %r: %d, expected %d" % (header, st, want))
        if want == 206:
            check(len(raw) == length, "range %r: %d bytes, expected %d" % (header, len(raw), length))
        else:
            check(env is not None and env.get("errCode") == "InvalidRange", "range %r: no InvalidRange" % header)
            check(r.getheader("Content-Range") == "bytes */%d" % size, "range %r: Content-Range" % header)

    # Path tricks and foreign ids: never a file outside the user's own.
    for p in ["/static/../home.html", "/static/%2e%2e/home.html", "/static/..%2f..%2fetc%2fpasswd",
              "/static/..%5c..%5chome.html", "/static//etc/passwd", "/static/.stamp",
              "/api/v1/files/%s/content" % foreign, "/api/v1/files/%s" % foreign,
              "/api/v1/files/-1/content", "/api/v1/files/99999999999999999999/content",
              "/api/v1/uploads/../../etc/passwd", "/api/v1/avatars/../../zebdocs.sqlite"]:
        answer = svc.raw(("GET %s HTTP/1.1\r\nHost: x\r\nX-Zeb-Session: %s\r\nConnection: close\r\n\r\n"
                          % (p, sid)).encode())
        check(status_of(answer) in (400, 404), "path %s: %r" % (p, answer[:40]))
        check(b"root:" not in answer and b"SQLite format" not in answer, "path %s leaked a file" % p)

    # JSON bodies.
    bodies = [
        ("not JSON", b"{\"ssid\":", 400, "BadRequest"),
        ("array", b"[1,2]", 400, "BadRequest"),
        ("deep nesting", b"[" * 20000 + b"]" * 20000, 400, "BadRequest"),
        ("invalid UTF-8", b"{\"ssid\":\"\xff\xfe\"}", 400, None),
        ("number for the ssid", b"{\"ssid\":1e999}", 400, None),
        ("null", b"null", 400, "BadRequest"),
        ("NaN", b"{\"ssid\":NaN}", 400, "BadRequest"),
        ("70 KiB", b"{\"ssid\":\"" + b"a" * 70000 + b"\"}", 413, "BodyTooLarge"),
        ("empty", b"", 400, "BadRequest"),
    ]
    for name, body, want, code in bodies:
        st, env, raw, _ = svc.call("POST", "/api/v1/auth/verify", body,
                                   {"Content-Type": "application/json"})
        check(st == want, "JSON %s: %d, expected %d" % (name, st, want))
        check(env is not None and (code is None or env.get("errCode") == code),
              "JSON %s: errCode %r" % (name, env and env.get("errCode")))

    # Sizes of uploads and ids out of range.
    for name, fsize, code in [("1e300", 1e300, "BadRequest"), ("negative", -1, "BadRequest"),
                              ("4 GiB + 1", 4 * 2 ** 30 + 1, "BadRequest"), ("fraction", 0.5, "BadRequest"),
                              ("string", "12", "BadRequest")]:
        st, env, _, _ = svc.call("POST", "/api/v1/uploads",
                                 {"groupid": "2", "parentid": "0", "fname": "a.bin", "fsize": fsize}, auth)
        check(st == 400 and env["errCode"] == code, "upload size %s: %d %s" % (name, st, env and env["errCode"]))
    for name, group in [("1e20", 1e20), ("-1e19", -1e19), ("foreign", foreign and "1")]:
        st, env, _, _ = svc.call("POST", "/api/v1/folders", {"groupid": group, "parentid": "0", "name": "x"}, auth)
        check(st in (400, 404), "folder in group %s: %d" % (name, st))
    for name in ["../x", "a/b", "\u202etxt.exe", "a\u0000b", "", "..", "x" * 256]:
        st, env, _, _ = svc.call("POST", "/api/v1/folders", {"groupid": "2", "parentid": "0", "name": name}, auth)
        check(st == 400 and env["errCode"] == "InvalidFileName", "folder name %r: %d" % (name[:20], st))
    # An upload body longer than announced, and offsets that do not fit.
    st, env, _, _ = svc.call("POST", "/api/v1/uploads",
                             {"groupid": "2", "parentid": "0", "fname": "探针.bin", "fsize": 10}, auth)
    up = "/api/v1/uploads/" + env["data"]["uploadId"]
    for offset, body, want in [("0", b"x" * 11, 413), ("5", b"x", 409), ("-1", b"x", 409),
                               ("99999999999999999999", b"x", 409), ("abc", b"x", 409)]:
        st, env, _, _ = svc.call("PUT", up + "?offset=" + offset, body,
                                 dict(auth, **{"Content-Type": "application/octet-stream"}))
        check(st == want, "upload offset %s: %d, expected %d" % (offset, st, want))
    check(svc.call("GET", "/robots.txt")[0] == 200, "the probe file after the API probes")


def flood(svc, total, threads=8, peer="127.0.0.1", calls=None):
    """total requests spread over calls (by default captcha, QR code and sign-in calls, none with a
    session) from peer; returns (requests failed with 5xx or on the wire, seconds, statuses)."""
    calls = calls or [("GET", "/api/v1/web/captcha", None),
                      ("POST", "/api/v1/web/qrcode", {"accessid": "wxzebdocs0000001"}),
                      ("POST", "/api/v1/web/identity-login", {"type": 2, "identity": "wx-flood"}),
                      ("POST", "/api/v1/web/account-login", {"account": "flood@example.com", "password": "x"}),
                      ("POST", "/api/v1/session/ssid", {"ssid": "not-an-ssid"})]
    errors = [0]
    statuses = {}
    lock = threading.Lock()

    def worker(n, start):
        c = http.client.HTTPConnection("127.0.0.1", svc.port, timeout=30, source_address=(peer, 0))
        for i in range(n):
            call = calls[(start + i) % len(calls)]
            method, path, body = call(start + i * threads) if callable(call) else call
            data = json.dumps(body).encode() if body is not None else None
            try:
                c.request(method, path, body=data, headers={"Content-Type": "application/json"} if data else {})
                r = c.getresponse()
                r.read()
                with lock:
                    statuses[r.status] = statuses.get(r.status, 0) + 1
                    if r.status >= 500:
                        errors[0] += 1
            except (OSError, http.client.HTTPException):
                with lock:
                    errors[0] += 1
                c.close()
                c = http.client.HTTPConnection("127.0.0.1", svc.port, timeout=30, source_address=(peer, 0))
        c.close()

    per = total // threads
    ts = [threading.Thread(target=worker, args=(per + (1 if k < total % threads else 0), k)) for k in range(threads)]
    t0 = time.time()
    for t in ts:
        t.start()
    for t in ts:
        t.join()
    return errors[0], time.time() - t0, statuses


def wait_for(what, seconds):
    """Polls what() until it is true or seconds passed; returns its last value."""
    end = time.time() + seconds
    while True:
        got = what()
        if got or time.time() > end:
            return got
        time.sleep(0.2)


def probe_connections(svc, limit=32):
    """One peer (127.0.0.2) opens many connections whose bodies trickle in: it is refused beyond its
    limit, its bodies are cut after the rate window, and another peer is served all along."""
    head = (b"POST /api/v1/auth/verify HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
            b"Content-Length: 60000\r\n\r\n{")
    held = []
    for _ in range(4 * limit):
        s = svc.connect("127.0.0.2")
        s.sendall(head)
        held.append(s)
    t0 = time.time()
    # Connections beyond the limit are answered 429 at once and closed; the others wait for their body.
    answers = {s: b"" for s in held}
    closed = set()
    while time.time() < t0 + 5 and len(closed) < len(held) - limit:
        ready, _, _ = select.select([s for s in held if s not in closed], [], [], 0.5)
        for s in ready:
            try:
                chunk = s.recv(4096)
            except OSError:
                chunk = b""
            answers[s] += chunk
            if not chunk:
                closed.add(s)
    refused = [s for s in closed if answers[s].startswith(b"HTTP/1.1 429")]
    check(len(closed) == len(held) - limit and len(refused) == len(closed),
          "peer over its connection limit: %d closed, %d answered 429, expected %d" %
          (len(closed), len(refused), len(held) - limit))
    for _ in range(20):
        check(svc.call("GET", "/robots.txt")[0] == 200, "another peer beside %d held connections" % limit)
    # The admitted ones send a byte a second (under 1 kB/s in all): cut once the first rate window is over.
    admitted = [s for s in held if s not in closed]
    while admitted and time.time() < t0 + 25:
        for s in list(admitted):
            try:
                s.send(b" ")
                ready, _, _ = select.select([s], [], [], 0)
                if ready and not s.recv(4096):
                    admitted.remove(s)
            except OSError:
                admitted.remove(s)
        time.sleep(1)
    took = time.time() - t0
    check(not admitted, "bodies sent a byte a second: %d connections still open after %.0f s" % (len(admitted), took))
    check(took >= 8, "bodies sent a byte a second: cut after %.1f s, before the rate window ended" % took)
    for s in held:
        s.close()
    check(svc.call("GET", "/robots.txt")[0] == 200, "the probe file after the slow bodies")


def sign_in_in_progress(svc):
    """A captcha, a QR code and an ssid a page on 127.0.0.1 holds while it signs in."""
    cap = svc.call("GET", "/api/v1/web/captcha")[1]["data"]
    qr = svc.call("POST", "/api/v1/web/qrcode", {"accessid": "wxzebdocs0000001"})[1]["data"]["codeId"]
    ssid = svc.call("POST", "/api/v1/web/identity-login", {"type": 2, "identity": "wx-li"})[1]["data"]["ssid"]
    return cap, qr, ssid


def finish_sign_in(svc, progress, what):
    cap, qr, ssid = progress
    st, env, _, _ = svc.call("POST", "/api/v1/web/account-login", {"account": "captcha@example.com",
                             "password": "zeb-pass-6", "captchaId": cap["captchaId"], "captcha": cap["code"]})
    check(st == 200 and env["data"].get("randCode"), "%s: the captcha of another peer is gone (%d %s)" %
          (what, st, env and env.get("errCode")))
    st, env, _, _ = svc.call("POST", "/api/v1/web/qrcode/%s/scan" % qr, {"identity": "wx-li"})
    check(st == 200, "%s: the QR code of another peer is gone (%d)" % (what, st))
    st, env, _, _ = svc.call("GET", "/api/v1/web/qrcode/%s" % qr)
    check(st == 200 and env["data"].get("ssid"), "%s: the scanned QR code gives no ssid" % what)
    st, env, _, _ = svc.call("POST", "/api/v1/session/ssid", {"ssid": ssid})
    check(st == 200, "%s: the ssid of another peer is gone (%d %s)" % (what, st, env and env.get("errCode")))


def code_calls():
    return [("GET", "/api/v1/web/captcha", None),
            ("POST", "/api/v1/web/qrcode", {"accessid": "wxzebdocs0000001"}),
            lambda n: ("POST", "/api/v1/web/identity-login", {"type": 2, "identity": "wx-flood-%d" % n})]


def figures(svc):
    return svc.rss_kib(), svc.db_bytes()


def probe_code_flood(svc, total, report, limited):
    """total captcha, QR code and ssid requests from 127.0.0.2 while 127.0.0.1 signs in: mixed
    when the rate per peer is limited, else total of each kind (more than the tables hold)."""
    progress = sign_in_in_progress(svc)
    before = figures(svc)
    floods = [code_calls()] if limited else [[call] for call in code_calls()]
    errs, secs, statuses = 0, 0.0, {}
    for calls in floods:
        e, t, st = flood(svc, total, peer="127.0.0.2", calls=calls)
        errs, secs = errs + e, secs + t
        for k, v in st.items():
            statuses[k] = statuses.get(k, 0) + v
    time.sleep(2.5)  # a round of pruning
    after = figures(svc)
    asked = total * len(floods)
    what = "%d code requests from one peer (%s)" % (asked, "rate limited" if limited else "no rate limit")
    check(errs == 0, "%s: %d failed requests" % (what, errs))
    created = statuses.get(200, 0) + statuses.get(201, 0)
    if limited:
        check(created <= 200 and statuses.get(429, 0) >= asked - 200,
              "%s: %d created, %d refused" % (what, created, statuses.get(429, 0)))
    else:
        check(created == asked, "%s: %d of %d created" % (what, created, asked))
    finish_sign_in(svc, progress, what)
    if report:
        print("%s in %.1f s: %d created, %d refused; RSS %d -> %d KiB, database %d -> %d bytes" %
              (what, secs, created, statuses.get(429, 0), before[0], after[0], before[1], after[1]))
    return before, after


def probe_login_flood(svc, total, report, limited):
    """total account logins with distinct made-up accounts from one peer: memory stays where it was."""
    before = figures(svc)
    calls = [lambda n: ("POST", "/api/v1/web/account-login", {"account": "made-up-%d@example.com" % n,
                                                                "password": "x"})]
    errs, secs, statuses = flood(svc, total, peer="127.0.0.3", calls=calls)
    time.sleep(2.5)
    after = figures(svc)
    what = "%d logins of made-up accounts (%s)" % (total, "rate limited" if limited else "no limit per peer")
    check(errs == 0, "%s: %d failed requests" % (what, errs))
    check(statuses.get(404, 0) + statuses.get(429, 0) == total, "%s: answers %s" % (what, statuses))
    if limited:
        # 60 a minute, give or take the few that the flood's threads get past the check at once.
        check(statuses.get(429, 0) >= total - 70, "%s: only %d refused" % (what, statuses.get(429, 0)))
    check(after[0] - before[0] < 16 * 1024, "%s: memory grew from %d to %d KiB" % (what, before[0], after[0]))
    # The seeded account can still sign in from another peer.
    st, env, _, _ = svc.call("POST", "/api/v1/web/account-login", {"account": "wangfang@example.com",
                                                                    "password": "zeb-pass-3"})
    check(st == 200, "%s: a real account cannot sign in afterwards (%d)" % (what, st))
    if report:
        print("%s in %.1f s: %s; RSS %d -> %d KiB, database %d -> %d bytes" %
              (what, secs, statuses, before[0], after[0], before[1], after[1]))


def probe_registrations(svc, total, report):
    """total registrations from one peer: a few an hour are accepted."""
    before = figures(svc)
    accepted = refused = 0
    for n in range(total):
        st, env, _, _ = svc.call("POST", "/api/v1/web/identity-login", {"type": 2, "identity": "wx-new-%d" % n},
                                 peer="127.0.0.4")
        if st != 200:
            refused += 1
            continue
        st, env, _, _ = svc.call("POST", "/api/v1/session/register", {"ssid": env["data"]["ssid"]}, peer="127.0.0.4")
        accepted += st == 200
        refused += st == 429
    time.sleep(1.5)
    after = figures(svc)
    avatars = len(os.listdir(os.path.join(svc.data, "blobs")))
    check(accepted == 20 and refused == total - 20, "%d registrations from one peer: %d accepted, %d refused" %
          (total, accepted, refused))
    st, env, _, _ = svc.call("POST", "/api/v1/web/identity-login", {"type": 2, "identity": "wx-elsewhere"})
    st, env, _, _ = svc.call("POST", "/api/v1/session/register", {"ssid": env["data"]["ssid"]})
    check(st == 200, "a registration from another peer after the flood: %d" % st)
    if report:
        print("%d registrations from one peer: %d accepted, %d refused; %d blob files; database %d -> %d bytes, "
              "RSS %d -> %d KiB" % (total, accepted, refused, avatars, before[1], after[1], before[0], after[0]))


def probe_names(svc, sid):
    auth = {"X-Zeb-Session": sid}
    long_name = "长" * 80 + "x" * 10 + ".txt"  # 254 bytes of UTF-8
    names = []
    for _ in range(3):
        st, env, _, _ = svc.call("POST", "/api/v1/uploads", {"groupid": "2", "parentid": "0", "fname": long_name,
                                                            "fsize": 0}, auth)
        check(st == 201, "empty upload with a 254-byte name: %d" % st)
        names.append(env["data"]["item"]["fname"])
    check(len(set(names)) == 3 and all(len(n.encode()) <= 255 for n in names) and
          all(n.endswith(".txt") for n in names), "renamed names past 255 bytes: %r" % [len(n.encode()) for n in names])
    for body in [{"groupid": "2", "parentid": "0", "name": "a\ud800b"}, {"groupid": "2", "parentid": "0", "name": "\udc00"}]:
        st, env, _, _ = svc.call("POST", "/api/v1/folders", body, auth)
        check(st == 400, "folder name with a lone surrogate: %d" % st)
    st, env, _, _ = svc.call("POST", "/api/v1/web/identity-login", {"type": 2, "identity": "wx-li", "nickname": "\ud83d"})
    check(st == 400, "nickname with a lone surrogate: %d" % st)
    st, env, _, _ = svc.call("POST", "/api/v1/folders", {"groupid": "2", "parentid": "0", "name": "\U0001f600 ok"}, auth)
    check(st == 201, "folder name with a surrogate pair: %d" % st)


def upload(svc, sid, name, size, sent, group="2"):
    auth = {"X-Zeb-Session": sid}
    st, env, _, _ = svc.call("POST", "/api/v1/uploads", {"groupid": group, "parentid": "0", "fname": name,
                                                        "fsize": size}, auth)
    uid = env["data"]["uploadId"]
    if sent:
        st, env, _, _ = svc.call("PUT", "/api/v1/uploads/%s?offset=0" % uid, b"u" * sent,
                                 dict(auth, **{"Content-Type": "application/octet-stream"}))
        check(st == 200, "upload %s: PUT %d" % (name, st))
    return uid, os.path.join(svc.data, "uploads", uid + ".part")


def probe_upload_expiry(exe):
    """Unfinished uploads go after their age; part files without a record too."""
    svc = Service(exe, ["--seed", "--upload-max-age", "2"])
    try:
        sid = sign_in(svc)
        uid, part = upload(svc, sid, "abandoned.bin", 1000, 100)
        orphan = os.path.join(svc.data, "uploads", "uorphan000000000000000.part")
        with open(orphan, "wb") as f:
            f.write(b"o" * 100)
        os.utime(orphan, (time.time() - 120, time.time() - 120))
        gone = wait_for(lambda: not os.path.exists(part) and not os.path.exists(orphan), 20)
        check(gone, "an abandoned upload's part file is still there after its age")
        st, env, _, _ = svc.call("GET", "/api/v1/uploads/" + uid, headers={"X-Zeb-Session": sid})
        check(st == 404, "state of an expired upload: %d" % st)
    finally:
        svc.stop()


def probe_cancel_on_full_disk(exe):
    """DELETE of an unfinished upload frees its space even when the database cannot write."""
    mnt = tempfile.mkdtemp(prefix="zeb-full-")
    if subprocess.call(["mount", "-t", "tmpfs", "-o", "size=6m", "tmpfs", mnt], stderr=subprocess.DEVNULL) != 0:
        print("full disk: skipped (cannot mount a small tmpfs here)")
        os.rmdir(mnt)
        return
    svc = None
    try:
        svc = Service(exe, [], data=os.path.join(mnt, "data"))
        st, env, _, _ = svc.call("POST", "/api/v1/web/identity-login", {"type": 2, "identity": "wx-full"})
        st, env, _, _ = svc.call("POST", "/api/v1/session/register", {"ssid": env["data"]["ssid"]})
        sid = env["data"]["sessionId"]
        group = svc.call("GET", "/api/v1/groups", headers={"X-Zeb-Session": sid})[1]["data"]["groups"][0]["groupid"]
        uid, part = upload(svc, sid, "full.bin", 4 << 20, 3 << 20, group)
        fill = os.path.join(mnt, "fill")
        with open(fill, "wb", buffering=0) as f:
            try:
                while True:
                    f.write(b"f" * 4096)
            except OSError:
                pass
        free0 = os.statvfs(mnt).f_bavail * os.statvfs(mnt).f_frsize
        st, env, _, _ = svc.call("DELETE", "/api/v1/uploads/" + uid, headers={"X-Zeb-Session": sid})
        free1 = os.statvfs(mnt).f_bavail * os.statvfs(mnt).f_frsize
        check(st == 200, "cancel on a full disk: %d %s" % (st, env and env.get("errCode")))
        check(not os.path.exists(part) and free1 - free0 >= (3 << 20) - (256 << 10),
              "cancel on a full disk: part file there %s, %d bytes freed" % (os.path.exists(part), free1 - free0))
        st, env, _, _ = svc.call("GET", "/api/v1/uploads/" + uid, headers={"X-Zeb-Session": sid})
        check(st == 404, "state of an upload canceled on a full disk: %d" % st)
    finally:
        if svc:
            svc.stop()
        subprocess.call(["umount", "-l", mnt])
        os.rmdir(mnt)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--service", required=True)
    ap.add_argument("--flood", type=int, default=10000)
    ap.add_argument("--codes", type=int, default=20001, help="captcha, QR code and ssid requests of one peer")
    ap.add_argument("--logins", type=int, default=100000, help="logins of made-up accounts of one peer")
    ap.add_argument("--registrations", type=int, default=5000, help="registrations of one peer")
    ap.add_argument("--report", action="store_true", help="print the flood figures")
    a = ap.parse_args()

    svc = Service(a.service, ["--seed", "--sign-in-limit", "10"])
    try:
        probe_heads(svc)
        sid = sign_in(svc)
        other = sign_in(svc, "qq-zhang", 1)
        st, env, _, _ = svc.call("GET", "/api/v1/files?groupid=1&parentid=0", headers={"X-Zeb-Session": other})
        foreign = env["data"]["items"][-1]["id"]
        probe_api(svc, sid, foreign)
        probe_names(svc, sid)
        check(svc.alive(), "the service died during the API probes")
        probe_connections(svc)
        probe_code_flood(svc, a.codes, a.report, limited=True)
        probe_login_flood(svc, a.logins, a.report, limited=True)

        # Memory and database under a flood without a session (from a peer of its own): a warm-up
        # flood, then one of the size asked for; the second may not grow them much beyond the first.
        flood(svc, 2000, peer="127.0.0.5")
        time.sleep(2.5)  # one round of pruning
        rss0, db0 = svc.rss_kib(), svc.db_bytes()
        errs, secs, _ = flood(svc, a.flood, peer="127.0.0.5")
        time.sleep(2.5)
        rss1, db1 = svc.rss_kib(), svc.db_bytes()
        check(errs == 0, "flood: %d failed requests" % errs)
        check(svc.alive(), "the service died in the flood")
        # 20,000 live captchas and QR codes and 20,000 ssid rows at most: a few tens of MiB.
        check(rss1 - rss0 < 96 * 1024, "flood: memory grew from %d to %d KiB" % (rss0, rss1))
        check(db1 - db0 < 48 * 1024 * 1024, "flood: database grew from %d to %d bytes" % (db0, db1))
        if a.report:
            print("flood of %d requests in %.1f s (%.0f/s), %d failed" % (a.flood, secs, a.flood / secs, errs))
            print("RSS %d KiB -> %d KiB; database %d -> %d bytes" % (rss0, rss1, db0, db1))
        check(svc.call("GET", "/robots.txt")[0] == 200, "the probe file after the flood")
    finally:
        code = svc.stop()
    check(code == 0, "exit status %s after SIGTERM" % code)

    # The bounds themselves, with the rates per peer switched off: one peer's flood pushes out
    # only its own entries, and names made up cost no memory.
    svc = Service(a.service, ["--seed", "--peer-code-rate", "0", "--peer-sign-in-limit", "0"])
    try:
        probe_code_flood(svc, a.codes, a.report, limited=False)
        probe_login_flood(svc, a.logins, a.report, limited=False)
        probe_registrations(svc, a.registrations, a.report)
    finally:
        code = svc.stop()
    check(code == 0, "exit status %s after SIGTERM" % code)

    probe_upload_expiry(a.service)
    probe_cancel_on_full_disk(a.service)
    if failures:
        print("%d checks failed" % len(failures), file=sys.stderr)
        return 1
    print("all checks held")
    return 0


if __name__ == "__main__":
    sys.exit(main())
