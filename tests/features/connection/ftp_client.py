#!/usr/bin/env python3
"""A real FTP client (Python's ftplib) for the FTP server tests.

    ftp_client.py HOST PORT USER PASSWORD pasv|port retr REMOTE LOCAL
    ftp_client.py HOST PORT USER PASSWORD pasv|port stor LOCAL REMOTE
    ftp_client.py HOST PORT USER PASSWORD pasv|port list|nlst

Prints the listing for list and nlst; exits non-zero with the error on any failure.
"""
import ftplib
import sys


def main(argv):
    host, port, user, password, mode, action, *paths = argv[1:]
    with ftplib.FTP() as ftp:
        ftp.connect(host, int(port), timeout=30)
        ftp.login(user, password)
        ftp.set_pasv(mode == "pasv")
        if action == "retr":
            with open(paths[1], "wb") as out:
                ftp.retrbinary("RETR " + paths[0], out.write)
        elif action == "stor":
            with open(paths[0], "rb") as source:
                ftp.storbinary("STOR " + paths[1], source)
        elif action == "list":
            lines = []
            ftp.retrlines("LIST", lines.append)
            print("\n".join(lines))
        elif action == "nlst":
            print("\n".join(ftp.nlst()))
        else:
            raise SystemExit("unknown action " + action)
        ftp.quit()


if __name__ == "__main__":
    main(sys.argv)
