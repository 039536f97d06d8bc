#!/usr/bin/env python3
"""A plain WebSocket feed on loopback that sends one snapshot of symbols a
terminal may measure differently from the program, then stays quiet.

Prints "listening on 127.0.0.1:PORT" once it accepts connections.

usage: feed_text_server.py
"""

import base64
import hashlib
import json
import socket
import struct
import threading

WEBSOCKET_GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"

SYMBOLS = [
    "PLAIN",
    "\u202eEVIL",  # right-to-left override
    "A\u200bB\u200dC",  # zero-width space and joiner
    "SO\u00adFT",  # soft hyphen: one cell in glibc's tables, none in the program's
    "\u2067ISO\u2069",  # isolate
    "E" + "\u0301" * 3000,  # one letter, thousands of accents
    "W" * 5000,
    "\u4dc0" * 3,  # hexagrams: one cell each to the program, two to glibc
]


def snapshot():
    rows = [{"sym": sym, "last": 1.0, "vol": 500, "hod": 1.0, "hodc": 0, "dvol": 0.0, "tc": 0,
             "vpm": 0} for sym in SYMBOLS]
    return json.dumps({"type": "snapshot", "symbols": rows}).encode()


def text_frame(payload):
    if len(payload) < 126:
        header = struct.pack("!BB", 0x81, len(payload))
    elif len(payload) < 65536:
        header = struct.pack("!BBH", 0x81, 126, len(payload))
    else:
        header = struct.pack("!BBQ", 0x81, 127, len(payload))
    return header + payload


def serve(connection):
    with connection:
        request = b""
        while b"\r\n\r\n" not in request:
            chunk = connection.recv(4096)
            if not chunk:
                return
            request += chunk
        key = next(line.split(b":", 1)[1].strip() for line in request.split(b"\r\n")
                   if line.lower().startswith(b"sec-websocket-key:"))
        accept = base64.b64encode(hashlib.sha1(key + WEBSOCKET_GUID.encode()).digest())
        connection.sendall(b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                           b"Connection: Upgrade\r\nSec-WebSocket-Accept: " + accept + b"\r\n\r\n")
        connection.sendall(text_frame(snapshot()))
        while connection.recv(4096):  # until the client goes
            pass


def main():
    listener = socket.create_server(("127.0.0.1", 0))
    print(f"listening on 127.0.0.1:{listener.getsockname()[1]}", flush=True)
    while True:
        connection, _ = listener.accept()
        threading.Thread(target=serve, args=(connection,), daemon=True).start()


if __name__ == "__main__":
    main()
