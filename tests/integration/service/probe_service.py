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
    def __init__(self, exe, args):
        self.data = tempfile.mkdtemp(prefix="zeb-probe-")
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

    def raw(self, data, timeout=10):
        """Sends bytes as they are; returns everything answered until the service closes (or times out)."""
        s = socket.create_connection(("127.0.0.1", self.port), timeout=timeout)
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

    def call(self, method, path, body=None, headers=None):
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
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
        ("no request line", b"NONSENSE\r\n\r\n", {0}),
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
    ]
    for name, raw, expected in cases:
        answer = svc.raw(raw)
        st = status_of(answer)
        check(b"<timeout>" not in answer, "head %s: left hanging" % name)
        check(st in expected, "head %s: status %d, expected one of %s (%r)" % (name, st, sorted(expected),
                                                                              answer[:60]))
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


def flood(svc, total, threads=8):
    """total requests spread over captcha, QR code and sign-in calls, none with a session."""
    calls = [("GET", "/api/v1/web/captcha", None),
             ("POST", "/api/v1/web/qrcode", {"accessid": "wxzebdocs0000001"}),
             ("POST", "/api/v1/web/identity-login", {"type": 2, "identity": "wx-flood"}),
             ("POST", "/api/v1/web/account-login", {"account": "flood@example.com", "password": "x"}),
             ("POST", "/api/v1/session/ssid", {"ssid": "not-an-ssid"})]
    errors = [0]
    lock = threading.Lock()

    def worker(n, start):
        c = http.client.HTTPConnection("127.0.0.1", svc.port, timeout=30)
        for i in range(n):
            method, path, body = calls[(start + i) % len(calls)]
            data = json.dumps(body).encode() if body is not None else None
            try:
                c.request(method, path, body=data, headers={"Content-Type": "application/json"} if data else {})
                r = c.getresponse()
                r.read()
                if r.status >= 500:
                    with lock:
                        errors[0] += 1
            except (OSError, http.client.HTTPException):
                with lock:
                    errors[0] += 1
                c.close()
                c = http.client.HTTPConnection("127.0.0.1", svc.port, timeout=30)
        c.close()

    per = total // threads
    ts = [threading.Thread(target=worker, args=(per, k)) for k in range(threads)]
    t0 = time.time()
    for t in ts:
        t.start()
    for t in ts:
        t.join()
    return errors[0], time.time() - t0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--service", required=True)
    ap.add_argument("--flood", type=int, default=10000)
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
        check(svc.alive(), "the service died during the API probes")

        # Memory and database under a flood without a session: a warm-up flood, then one of the
        # size asked for; the second may not grow them much beyond the first.
        flood(svc, 2000)
        time.sleep(2.5)  # one round of pruning
        rss0, db0 = svc.rss_kib(), svc.db_bytes()
        errs, secs = flood(svc, a.flood)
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
    if failures:
        print("%d checks failed" % len(failures), file=sys.stderr)
        return 1
    print("all checks held")
    return 0


if __name__ == "__main__":
    sys.exit(main())
