#!/usr/bin/python3
# A viewer of one live stream over a WebSocket, with Python's standard library alone: logs in by
# the cookie given, takes the stream for some seconds and prints each message as a line:
#   T <seconds since the start> <text>
#   B <seconds since the start> <file the binary message was written to>
# Usage: live_socket.py PORT COOKIE PATH SECONDS FOLDER
import base64
import os
import socket
import ssl
import struct
import sys
import time


def main():
    port, cookie, path, seconds, folder = sys.argv[1:6]
    seconds = float(seconds)
    context = ssl.create_default_context()
    # The recorder's own certificate: this viewer trusts it as the test does, by the address.
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    raw = socket.create_connection(("127.0.0.1", int(port)), timeout=15)
    sock = context.wrap_socket(raw, server_hostname="127.0.0.1")
    key = base64.b64encode(os.urandom(16)).decode()
    sock.sendall((
        f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nUpgrade: websocket\r\n"
        f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n"
        f"Cookie: {cookie}\r\n\r\n").encode())
    buf = b""
    while b"\r\n\r\n" not in buf:
        data = sock.recv(4096)
        if not data:
            print("E closed before the answer")
            return 2
        buf += data
    head, buf = buf.split(b"\r\n\r\n", 1)
    status = head.split(b"\r\n")[0].decode(errors="replace")
    print("S " + status)
    if " 101 " not in status + " ":
        return 0

    def need(n):
        nonlocal buf
        while len(buf) < n:
            data = sock.recv(65536)
            if not data:
                raise EOFError()
            buf += data
        out, buf = buf[:n], buf[n:]
        return out

    def send(opcode, payload):
        mask = os.urandom(4)
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        sock.sendall(bytes([0x80 | opcode, 0x80 | len(payload)]) + mask + masked)

    start = time.monotonic()
    count = 0
    message, kind = b"", None
    try:
        while time.monotonic() - start < seconds:
            b0, b1 = need(2)
            length = b1 & 0x7F
            if length == 126:
                length = struct.unpack(">H", need(2))[0]
            elif length == 127:
                length = struct.unpack(">Q", need(8))[0]
            if b1 & 0x80:
                need(4)  # a server never masks; read past it anyway
            payload = need(length)
            opcode = b0 & 0x0F
            if opcode == 0x9:
                send(0xA, payload)
                continue
            if opcode == 0x8:
                print("C closed by the server")
                break
            if opcode in (0x1, 0x2):
                kind, message = opcode, payload
            elif opcode == 0x0:
                message += payload
            if not b0 & 0x80:
                continue
            at = time.monotonic() - start
            if kind == 0x1:
                print("T %.3f %s" % (at, message.decode()))
            else:
                count += 1
                name = os.path.join(folder, "message-%d.bin" % count)
                with open(name, "wb") as f:
                    f.write(message)
                print("B %.3f %s" % (at, name))
            sys.stdout.flush()
        send(0x8, struct.pack(">H", 1000))
    except (EOFError, OSError) as e:
        print("E " + repr(e))
    return 0


if __name__ == "__main__":
    sys.exit(main())
