#!/usr/bin/env python3
"""FTP clients that misbehave, for bench/ftp_abuse.sh: prints one figure per line.

  ftp_abuse.py hold PORT N ADDRESSES      open N control connections from ADDRESSES loopback
                                          addresses, hold them; prints how many were greeted and how
                                          many refused with 421, then waits for a line on stdin.
  ftp_abuse.py churn PORT N               opens, greets and closes N sessions one after another.
  ftp_abuse.py guess PORT SECONDS SESSIONS ADDRESSES
                                          wrong passwords as fast as the server answers, from
                                          SESSIONS parallel sessions spread over ADDRESSES; prints the
                                          wrong answers per second and how long a right login from
                                          another address took meanwhile.
"""
import selectors
import socket
import sys
import time

HOST = "127.0.0.1"


def connect(port, source):
    s = socket.socket()
    s.bind((source, 0))
    s.connect((HOST, port))
    return s


def source(i, addresses):
    return "127.0.%d.%d" % (10 + (i % addresses) // 250, 1 + (i % addresses) % 250)


def read_reply(s, timeout=10.0):
    s.settimeout(timeout)
    data = b""
    while not data.endswith(b"\r\n"):
        chunk = s.recv(4096)
        if not chunk:
            break
        data += chunk
    return data.decode(errors="replace")


def hold(port, n, addresses):
    held, greeted, refused, failed = [], 0, 0, 0
    for i in range(n):
        try:
            s = connect(port, source(i, addresses))
            reply = read_reply(s, 5.0)
        except OSError:
            failed += 1
            continue
        if reply.startswith("220"):
            greeted += 1
        elif reply.startswith("421"):
            refused += 1
        held.append(s)
    print("held %d connections: %d greeted, %d refused with 421, %d failed" % (n, greeted, refused, failed), flush=True)
    sys.stdin.readline()


def churn(port, n):
    start = time.monotonic()
    for i in range(n):
        s = connect(port, HOST)
        read_reply(s)
        s.sendall(b"QUIT\r\n")
        read_reply(s)
        s.close()
    print("churned %d sessions in %.1f s" % (n, time.monotonic() - start), flush=True)


def guess(port, seconds, sessions, addresses):
    sel = selectors.DefaultSelector()
    answers = 0

    def open_session(i):
        s = connect(port, source(i, addresses))
        read_reply(s)
        s.sendall(b"USER kestrelink\r\n")
        read_reply(s)
        s.sendall(b"PASS guess\r\n")
        s.setblocking(False)
        sel.register(s, selectors.EVENT_READ, i)

    for i in range(sessions):
        open_session(i)
    start = time.monotonic()
    login_ms = None
    while time.monotonic() - start < seconds:
        if login_ms is None and time.monotonic() - start > seconds / 2:
            t0 = time.monotonic()
            s = connect(port, "127.0.200.1")
            read_reply(s)
            s.sendall(b"USER bench\r\n")
            read_reply(s)
            s.sendall(b"PASS benchpass\r\n")
            ok = read_reply(s).startswith("230")
            login_ms = (time.monotonic() - t0) * 1000 if ok else -1
            s.close()
        for key, _ in sel.select(0.1):
            s = key.fileobj
            try:
                data = s.recv(4096)
            except OSError:
                data = b""
            if not data:
                # Closed after its third wrong password (or refused): another session takes its place.
                sel.unregister(s)
                s.close()
                try:
                    open_session(key.data)
                except OSError:
                    pass
                continue
            wrong = data.count(b"530 Login incorrect")
            answers += wrong
            if wrong:
                try:
                    s.sendall(b"USER kestrelink\r\nPASS guess\r\n")
                except OSError:
                    pass
    elapsed = time.monotonic() - start
    print("%d wrong passwords answered in %.0f s: %.1f a second (%d sessions from %d addresses); "
          "a right login from another address meanwhile took %s ms"
          % (answers, elapsed, answers / elapsed, sessions, addresses,
             "%.0f" % login_ms if login_ms is not None else "?"), flush=True)


if __name__ == "__main__":
    mode, port = sys.argv[1], int(sys.argv[2])
    if mode == "hold":
        hold(port, int(sys.argv[3]), int(sys.argv[4]))
    elif mode == "churn":
        churn(port, int(sys.argv[3]))
    elif mode == "guess":
        guess(port, float(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]))
