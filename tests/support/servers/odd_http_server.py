#!/usr/bin/env python3
"""Loopback HTTP server for replies nginx will not send: chunked without Content-Length, a body
shorter than announced and one longer than announced, one that stops and holds the connection
("/stall"), one that sends chunks without end (any path with "/endless" in it), any status for "/status/NNN" (a short
body, no challenge), and, used as a proxy, a 407 for every request to a path ending in
"/always-407".

Below "/files/" it serves the files of FILES_FOLDER, where tests put releases. A folder named
after a fault just before the file name is not looked up but changes how the file is sent:
"/files/a/cut/b" sends half of a/b under the whole Content-Length and closes, "unsized" sends
it whole without a Content-Length (the end is the close), "slow" sends it in pieces of 16 KiB
20 ms apart.

    odd_http_server.py PORT_FILE FILES_FOLDER

Binds 127.0.0.1 on a free port, writes the port to PORT_FILE and serves until killed.
"""
import os
import socket
import time
import socketserver
import sys
import time

CHUNKED_PIECES = [b"first piece;", b"second piece;", b"third piece"]
FAULTS = ("cut", "unsized", "slow")
SLOW_PIECE = 16 * 1024
SLOW_PAUSE = 0.02
files_folder = "."


def not_found(wfile):
    wfile.write(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")


def serve_file(wfile, relative):
    parts = relative.split("/")
    fault = parts.pop(-2) if len(parts) >= 2 and parts[-2] in FAULTS else None
    if any(part in ("", ".", "..") for part in parts):
        return not_found(wfile)
    try:
        with open(os.path.join(files_folder, *parts), "rb") as source:
            data = source.read()
    except OSError:
        return not_found(wfile)
    length = b"" if fault == "unsized" else b"Content-Length: %d\r\n" % len(data)
    wfile.write(b"HTTP/1.1 200 OK\r\n" + length + b"Connection: close\r\n\r\n")
    if fault == "cut":
        wfile.write(data[:len(data) // 2])
    elif fault == "slow":
        for start in range(0, len(data), SLOW_PIECE):
            wfile.write(data[start:start + SLOW_PIECE])
            wfile.flush()
            time.sleep(SLOW_PAUSE)
    else:
        wfile.write(data)


class Handler(socketserver.StreamRequestHandler):
    def handle(self):
        try:
            self.reply()
        except (BrokenPipeError, ConnectionResetError):
            pass  # the client went away (a test killed it): nothing to tell

    def reply(self):
        request_line = self.rfile.readline(8192).decode("latin-1")
        while self.rfile.readline(8192) not in (b"\r\n", b"\n", b""):
            pass
        parts = request_line.split()
        path = parts[1] if len(parts) > 1 else "/"
        if path == "/chunked":
            head = b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
            body = b"".join(b"%x\r\n%s\r\n" % (len(p), p) for p in CHUNKED_PIECES) + b"0\r\n\r\n"
            self.wfile.write(head + body)
        elif "/endless" in path:
            # Chunks until the client goes away: only a reader that stops on its own ends it.
            self.wfile.write(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n"
                             b"Connection: close\r\n\r\n")
            chunk = b"%x\r\n%s\r\n" % (4096, b"<" * 4096)
            try:
                while True:
                    self.wfile.write(chunk)
            except OSError:
                return
        elif path.endswith("/always-407"):
            # As a proxy that refuses every credential it is given.
            self.wfile.write(b"HTTP/1.1 407 Proxy Authentication Required\r\n"
                             b"Proxy-Authenticate: Basic realm=\"odd\"\r\n"
                             b"Content-Length: 0\r\nConnection: close\r\n\r\n")
        elif path.startswith("/status/") and path[8:].isdigit() and len(path) == 11:
            self.wfile.write(b"HTTP/1.1 %s Status\r\nContent-Length: 5\r\nConnection: close"
                             b"\r\n\r\nerror" % path[8:].encode())
        elif path.startswith("/files/"):
            serve_file(self.wfile, path[len("/files/"):])
        elif path == "/short":
            # Announces 100 bytes, sends 10, closes.
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n"
                             b"0123456789")
        elif path == "/stall":
            # Announces 100 bytes, sends 10 and then nothing, holding the connection open.
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n"
                             b"0123456789")
            self.wfile.flush()
            time.sleep(600)
        elif path == "/long":
            # Announces 10 bytes, sends 30.
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\n"
                             b"0123456789abcdefghijABCDEFGHIJ")
        else:
            self.wfile.write(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n"
                             b"Connection: close\r\n\r\n")
        self.wfile.flush()


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    global files_folder
    files_folder = sys.argv[2]
    with Server(("127.0.0.1", 0), Handler) as server:
        with open(sys.argv[1], "w") as port_file:
            port_file.write("%d\n" % server.server_address[1])
        server.serve_forever()


if __name__ == "__main__":
    main()
