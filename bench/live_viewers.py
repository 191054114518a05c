"""WebSocket viewers of the recorder's live page, for web_live_bench.sh: with an API token (a
login would add its password hash to what is measured), opens one
WebSocket per (view, copy), reads for SECONDS, and prints per viewer the fragments received and
the delays from each frame's arrival at the recorder (its prft box) to its arrival here.

    live_viewers.py URL TOKEN SECONDS KEY[xCOPIES] ...
"""
import base64
import os
import selectors
import socket
import ssl
import struct
import sys
import time
import urllib.parse

url, token, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
host = urllib.parse.urlparse(url).netloc
context = ssl.create_default_context()
context.check_hostname = False
context.verify_mode = ssl.CERT_NONE


class Viewer:
    def __init__(self, key):
        self.key = key
        name, port = host.rsplit(":", 1)
        raw = socket.create_connection((name, int(port)))
        self.sock = context.wrap_socket(raw)
        nonce = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall(("GET /api/live/%s HTTP/1.1\r\nHost: %s\r\nUpgrade: websocket\r\n"
                           "Connection: Upgrade\r\nSec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n"
                           "Authorization: Bearer %s\r\n\r\n" % (key, host, nonce, token)).encode())
        head = b""
        while b"\r\n\r\n" not in head:
            head += self.sock.recv(1)
        if b" 101 " not in head.split(b"\r\n")[0]:
            raise SystemExit("no WebSocket for %s: %r" % (key, head[:80]))
        self.sock.setblocking(False)
        self.buffer = b""
        # What a viewer gets at once when it joins (the frames since the key frame) is old by
        # design: the delays count from 3 s on.
        self.settled = time.time() + 3
        self.fragments = 0
        self.delays = []

    def read(self):
        try:
            data = self.sock.recv(1 << 20)
        except (ssl.SSLWantReadError, BlockingIOError):
            return
        now = time.time()
        self.buffer += data
        while len(self.buffer) >= 2:
            b1 = self.buffer[1] & 0x7F
            offset = 2
            if b1 == 126:
                if len(self.buffer) < 4:
                    return
                b1 = struct.unpack(">H", self.buffer[2:4])[0]
                offset = 4
            elif b1 == 127:
                if len(self.buffer) < 10:
                    return
                b1 = struct.unpack(">Q", self.buffer[2:10])[0]
                offset = 10
            if len(self.buffer) < offset + b1:
                return
            opcode = self.buffer[0] & 0x0F
            payload = self.buffer[offset:offset + b1]
            self.buffer = self.buffer[offset + b1:]
            if opcode == 2 and payload[4:8] == b"prft":
                seconds_ntp, fraction = struct.unpack(">II", payload[16:24])
                arrival = seconds_ntp - 2208988800 + fraction / 4294967296.0
                self.fragments += 1
                if now >= self.settled:
                    self.delays.append(now - arrival)


viewers = []
for spec in sys.argv[4:]:
    key, _, copies = spec.partition("x")
    for _ in range(int(copies or 1)):
        viewers.append(Viewer(key))
selector = selectors.DefaultSelector()
for v in viewers:
    selector.register(v.sock, selectors.EVENT_READ, v)
end = time.time() + seconds
while time.time() < end:
    for item, _ in selector.select(timeout=0.5):
        item.data.read()
        # TLS may hold more than the socket shows.
        while item.data.sock.pending():
            item.data.read()
delays = sorted(d for v in viewers for d in v.delays)
count = sum(v.fragments for v in viewers)
p95 = delays[int(len(delays) * 0.95)] if delays else float("nan")
p50 = delays[len(delays) // 2] if delays else float("nan")
print("viewers %d fragments %d delay_p50 %.3f delay_p95 %.3f" % (len(viewers), count, p50, p95))
