#!/usr/bin/env python3
"""A fake exchange for trying Quorlen by hand: listens on a TCP port, and when
Quorlen's main port connects (kind COMA, IPAddress 127.0.0.1, IpPort = the
port) prints a number of 20-line reports dated now, one every interval, then
keeps the connection open and shows what Quorlen sent back (ACK = 06).

    scripts/fake_exchange.py --port 2323 --reports 5 --interval 1
"""
import argparse
import datetime
import socket
import time


def report(n):
    now = datetime.datetime.now()
    lines = ["    NORTH             %s  %s" % (now.strftime("%Y-%m-%d"), now.strftime("%H:%M:%S")),
             "  *    SEQ=%04d+  00100 FAKE EXCHANGE REPORT" % (n + 1)]
    for i in range(2, 20):
        lines.append("    REPORT %d LINE %02d   COUNTER=%d" % (n + 1, i, n * 100 + i))
    return b"\x02\r\n" + "\r\n".join(lines).encode("latin-1") + b"\r\n\x03\r\n"


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--port", type=int, default=2323)
    p.add_argument("--reports", type=int, default=5)
    p.add_argument("--interval", type=float, default=1.0)
    p.add_argument("--hold", type=float, default=30.0, help="seconds to keep the line open")
    a = p.parse_args()
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", a.port))
    server.listen(1)
    print("waiting on port", a.port, flush=True)
    conn, peer = server.accept()
    print("connected from", peer, flush=True)
    conn.settimeout(0.2)
    received = b""
    for n in range(a.reports):
        conn.sendall(report(n))
        print("sent report", n + 1, flush=True)
        end = time.time() + a.interval
        while time.time() < end:
            try:
                received += conn.recv(4096)
            except socket.timeout:
                pass
    end = time.time() + a.hold
    while time.time() < end:
        try:
            data = conn.recv(4096)
            if not data:
                break
            received += data
        except socket.timeout:
            pass
    print("received from Quorlen:", received.hex(" "), flush=True)


if __name__ == "__main__":
    main()
