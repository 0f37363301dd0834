#!/usr/bin/env python3
"""A download host for the updater tests: serves the files of a folder over HTTPS and, on a second
port, over plain HTTP, and prints each request it gets.

    update_server.py CERT KEY ROOT

Prints "ports HTTPS_PORT HTTP_PORT" once both listen, then one line per request:
"request SCHEME PATH USER-AGENT". Query words change how a file is sent:
    nolength     no Content-Length: the body is sent chunked
    slow         the body in 16 KiB pieces, 20 ms apart
    stall        the head only, then nothing for 30 s
    redirect=URL a 302 to URL instead of the file
    longer       the file and 1 MiB more, all of it announced (or chunked with nolength)
    endless      the file, then more bytes chunked until the client goes (at most 1 GiB or 30 s);
                 prints "sent PATH BYTES" when it stops
"""
import http.server
import os
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse

PIECE = 16 * 1024


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    scheme = "http"

    def log_message(self, *args):
        pass

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        print("request", self.scheme, url.path, self.headers.get("User-Agent", "-"), flush=True)
        if "redirect" in query:
            self.send_response(302)
            self.send_header("Location", query["redirect"][0])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        name = os.path.basename(url.path)
        path = os.path.join(self.server.root, name)
        if not name or not os.path.isfile(path):
            self.send_error(404)
            return
        with open(path, "rb") as f:
            body = f.read()
        if "longer" in query:
            body += b"\0" * (1024 * 1024)
        if "endless" in query:
            self.send_endless(url.path, body)
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        chunked = "nolength" in query
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if "stall" in query:
            self.wfile.flush()
            time.sleep(30)
            return
        try:
            for start in range(0, len(body), PIECE):
                piece = body[start:start + PIECE]
                if chunked:
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                else:
                    self.wfile.write(piece)
                if "slow" in query:
                    self.wfile.flush()
                    time.sleep(0.02)
            if chunked:
                self.wfile.write(b"0\r\n\r\n")
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass


    def send_endless(self, path, body):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        sent = 0
        deadline = time.monotonic() + 30
        piece = b"\0" * PIECE
        try:
            self.wfile.write(b"%x\r\n%s\r\n" % (len(body), body))
            sent += len(body)
            while sent < (1 << 30) and time.monotonic() < deadline:
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                sent += len(piece)
            self.wfile.write(b"0\r\n\r\n")
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            pass
        print("sent", path, sent, flush=True)


class TlsHandler(Handler):
    scheme = "https"


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    cert, key, root = sys.argv[1:4]
    secure = Server(("127.0.0.1", 0), TlsHandler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    secure.socket = context.wrap_socket(secure.socket, server_side=True)
    plain = Server(("127.0.0.1", 0), Handler)
    for server in (secure, plain):
        server.root = root
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print("ports", secure.server_address[1], plain.server_address[1], flush=True)
    # Ends with the test: its stdin closes when the test process goes away.
    sys.stdin.read()


if __name__ == "__main__":
    main()
