#!/usr/bin/env python3
"""A fake exchange for trying Quorlen by hand: listens on a TCP port, and when
Quorlen's main port connects (kind COMA, IPAddress 127.0.0.1, IpPort = the
port) prints a number of 20-line reports dated now, one every interval, then
keeps the connection open and shows what Quorlen sent back (ACK = 06).

    scripts/fake_exchange.py --port 2323 --reports 5 --interval 1

The interval is in seconds and may be any fraction of one (--interval 0.01:
a hundred reports a second, each line of them printed). With --interval 0
the reports go as fast as the connection takes them (TCP holds the exchange
back while Quorlen is behind), and only a summary is printed.

Each report's header carries its RRN as an exchange prints it, in four
digits after the sequence number ("SEQ=0001+  0100"): the ordinary reports
are RRN 100, the alarms RRN 2104, 2105 and 1107 (ALARM_RRNS), the N7 traces
RRN 121. Those are the numbers to map to report groups in Quorlen's "Rrn to
Group".

--late N dates one report in N --late-seconds (300) behind the others, as an
exchange with a slow clock or one printing a backlog does. Alarms and the
other reports are counted apart (one alarm in N, one other report in N), so
the late ones are as many among the alarms as among the rest:

    scripts/fake_exchange.py --port 2323 --reports 20000 --interval 0 --late 10

--alarms P makes P % of the reports alarms, spread evenly, the three urgency
classes in turn: one star ("  *"), two (" **") and three ("***") in the first
columns of the line after the header, each class on its own RRN (ALARM_RRNS).
The shipped RRN table marks no RRN as an alarm, so it is the stars that make
these reports alarms: the pop-up lists the three-star ones (and the others as
the Preferences' urgency flags say). The other reports carry no stars:

    scripts/fake_exchange.py --port 2323 --reports 100000 --interval 0 --alarms 100

--n7 N makes one report in N (the first of each N) an N7 signalling trace
(RRN 121): the messages of one call (IAM, ACM, ANM, REL, RLC) as an
exchange's N7 observation prints them. In Quorlen's viewer (F8, F9) such a
report brings "Expand N7" into the menu bar, which decodes each message
under its dump. --alarms counts the other reports:

    scripts/fake_exchange.py --port 2323 --reports 10 --n7 5
"""
import argparse
import datetime
import select
import socket
import sys
import threading
import time


_stamps = {}


class PeerClosed(Exception):
    """Quorlen closed its end while reports were still to go."""


def stamp(behind):
    """The header's date and time, behind seconds ago (made once a second)."""
    second = int(time.time()) - behind
    text = _stamps.get(second)
    if text is None:
        if len(_stamps) > 1000:
            _stamps.clear()
        t = datetime.datetime.fromtimestamp(second)
        text = _stamps[second] = "%s  %s" % (t.strftime("%Y-%m-%d"), t.strftime("%H:%M:%S"))
    return text


# The alarm classes in the order they take turns: the stars as an exchange
# prints them in columns 1-3, and the RRN of each class's reports (none of the
# RRNs whose reports the program extracts statistics or status from).
ALARM_CLASSES = (("  *", 2104), (" **", 2105), ("***", 1107))
ALARM_RRNS = tuple(rrn for _, rrn in ALARM_CLASSES)


def is_alarm(n, percent):
    """Whether report n is an alarm: percent of every 100 reports, spread evenly."""
    return (n + 1) * percent // 100 != n * percent // 100


# The RRN of the ordinary reports and of the N7 traces.
ORDINARY_RRN = 100
N7_TRACE_RRN = 121

# The messages of one call as the N7 observation prints them: the mnemonic
# and the message's dump after the service information octet, the routing
# label and the circuit (85 12 34 56 78 3F 0A: national network, ISDN user
# part, DPC 13330, OPC 8536, circuit 2623).
N7_CALL = (
    ("IAM", "01 00 20 01 0A 00 02 08 06 83 10 21 43 65 07 0A 06 83 13 21 43 65 07 08 01 00 "
            "1D 05 88 10 80 21 C8 1A 04 00 12 00 05 00"),
    ("ACM", "06 16 14 01 29 01 01 37 01 00 00"),
    ("ANM", "09 01 11 02 16 14 21 05 03 13 21 43 65 C0 06 06 83 13 21 43 05 1D 03 80 90 A3 00"),
    ("REL", "0C 02 04 02 80 90 2A 01 00 20 03 AA BB CC 03 04 7D 02 91 81 27 01 01 00"),
    ("RLC", "10 00"),
)
N7_LABEL = "85 12 34 56 78 3F 0A"
# Octets a dump line holds; a longer dump goes on in lines of its own.
N7_OCTETS_PER_LINE = 16


def n7_trace(time_text):
    """The lines of an N7 trace: a message a second from time_text on."""
    start = datetime.datetime.strptime(time_text, "%H:%M:%S")
    lines = ["N7-SIGNALLING"]
    for i, (mnemonic, dump) in enumerate(N7_CALL):
        octets = (N7_LABEL + " " + dump).split()
        at = (start + datetime.timedelta(seconds=i)).strftime("%H:%M:%S")
        lines += ["N7 MESSAGE", "  TIME = %s  MSG = %s" % (at, mnemonic)]
        for k in range(0, len(octets), N7_OCTETS_PER_LINE):
            lead = "        DETAIL = " if k == 0 else " " * 17
            lines.append(lead + " ".join(octets[k:k + N7_OCTETS_PER_LINE]))
        lines.append("")
    return lines


def report(n, behind=0, alarm_class=None, n7=False):
    # The exchange's sequence number has four digits and wraps after 9999;
    # the RRN too is printed in four digits.
    seq = n % 9999 + 1
    header = "    NORTH             " + stamp(behind)
    if n7:
        second = "       SEQ=%04d+  %04d N7 TRACE" % (seq, N7_TRACE_RRN)
        body = n7_trace(header[-8:])
    elif alarm_class is None:
        second = "       SEQ=%04d+  %04d FAKE EXCHANGE REPORT" % (seq, ORDINARY_RRN)
        body = ["    REPORT %d LINE %02d   COUNTER=%d" % (n + 1, i, n * 100 + i)
                for i in range(2, 20)]
    else:
        stars, rrn = ALARM_CLASSES[alarm_class]
        second = "%s    SEQ=%04d+  %04d ALARM REPORT" % (stars, seq, rrn)
        body = ["    ALARM %d LINE %02d   ALARM TYPE = FAKE   UNIT=%d" % (n + 1, i, n % 64)
                for i in range(2, 20)]
    lines = [header, second] + body
    return b"\x02\r\n" + "\r\n".join(lines).encode("latin-1") + b"\r\n\x03\r\n"


def main():
    p = argparse.ArgumentParser(description=__doc__,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--port", type=int, default=2323,
                   help="the port Quorlen connects to (0: one the system chooses, printed)")
    p.add_argument("--reports", type=int, default=5)
    p.add_argument("--interval", type=float, default=1.0, metavar="SECONDS",
                   help="time from one report to the next (default 1); any fraction of a "
                        "second is kept, and 0 sends them as fast as the connection takes them")
    p.add_argument("--hold", type=float, default=30.0, help="seconds to keep the line open")
    p.add_argument("--late", type=int, default=0, metavar="N",
                   help="one report in N is dated behind (alarms and the others counted apart)")
    p.add_argument("--late-seconds", type=int, default=300)
    p.add_argument("--alarms", type=int, default=0, metavar="P",
                   help="P %% of the reports are alarms (0-100), the three urgency classes in turn")
    p.add_argument("--n7", type=int, default=0, metavar="N",
                   help="one report in N is an N7 trace (RRN 121), for Quorlen's Expand N7")
    a = p.parse_args()
    if not 0 <= a.alarms <= 100:
        p.error("--alarms takes a percentage from 0 to 100")
    if a.late < 0 or a.n7 < 0:
        p.error("--late and --n7 take a count of reports, 0 for none")

    # Each kind of report is counted on its own: the late ones are one in N
    # of each kind, whatever else the report is.
    counted = {"alarm": 0, "n7": 0, "other": 0}

    def dated_behind(kind):
        k = counted[kind]
        counted[kind] += 1
        return a.late_seconds if a.late > 0 and k % a.late == a.late - 1 else 0

    def make(n):
        """Report n: an N7 trace, an alarm of the next class in turn, or an
        ordinary one."""
        if a.n7 > 0 and n % a.n7 == 0:
            return report(n, dated_behind("n7"), n7=True)
        ordinary = n - (n // a.n7 + 1 if a.n7 > 0 else 0)  # the reports before it but traces
        if not is_alarm(ordinary, a.alarms):
            return report(n, dated_behind("other"))
        alarm_class = counted["alarm"] % len(ALARM_CLASSES)
        return report(n, dated_behind("alarm"), alarm_class)

    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", a.port))
    server.listen(1)
    # Port 0: one the system chooses, said here.
    print("waiting on port", server.getsockname()[1], flush=True)
    conn, peer = server.accept()
    print("connected from", peer, flush=True)
    sent = [0]
    try:
        if a.interval <= 0:
            flood(conn, a.reports, make, a.hold, sent)
        else:
            paced(conn, a, make, sent)
    except (PeerClosed, ConnectionResetError, BrokenPipeError) as e:
        # Quorlen closing its end is an ordinary way for a session to end,
        # while reports still go or while the line is held: one last line
        # says how far it got, and the status whether all went.
        how = "reset" if isinstance(e, ConnectionResetError) else "closed"
        print("Quorlen %s the connection after %d of %d reports"
              % (how, sent[0], a.reports), flush=True)
        sys.exit(0 if sent[0] == a.reports else 1)


def paced(conn, a, make, sent):
    """Sends one report every a.interval seconds, then holds the line open.
    Each report is due a.interval after the one before it was due, so the
    pace holds for any interval, however short, and reading what Quorlen
    sends meanwhile never stretches it."""
    received = b""
    due = time.monotonic()
    for n in range(a.reports):
        conn.settimeout(None)
        conn.sendall(make(n))
        sent[0] = n + 1
        print("sent report", n + 1, flush=True)
        if n == a.reports - 1:
            break  # the pace is between reports: the line is held at once
        due += a.interval
        while True:
            left = due - time.monotonic()
            if left <= 0:
                break
            if not select.select([conn], [], [], left)[0]:
                continue
            data = conn.recv(4096)
            if not data:
                raise PeerClosed
            received += data
    conn.settimeout(0.2)
    end = time.time() + a.hold
    ended = None
    while time.time() < end:
        try:
            data = conn.recv(4096)
            if not data:
                ended = PeerClosed()
                break
            received += data
        except socket.timeout:
            pass
        except ConnectionResetError as e:
            ended = e
            break
    print("received from Quorlen:", received.hex(" "), flush=True)
    if ended is not None:
        raise ended


def flood(conn, reports, make, hold, sent):
    """Sends the reports as fast as the connection takes them, reading what
    comes back meanwhile, then holds the line open for hold seconds."""
    acks = [0]
    done = threading.Event()
    ended = [None]  # how Quorlen ended the connection, when it did

    def read():
        # select, not a time-out on the socket: that would cut the sends short.
        while not done.is_set():
            if not select.select([conn], [], [], 0.2)[0]:
                continue
            try:
                data = conn.recv(65536)
            except ConnectionResetError as e:
                ended[0] = e
                break
            except OSError:
                break
            if not data:
                ended[0] = PeerClosed()
                break
            acks[0] += data.count(b"\x06")

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    start = time.time()
    batch = []
    size = 0
    for n in range(reports):
        batch.append(make(n))
        size += len(batch[-1])
        if size >= 65536 or n == reports - 1:
            conn.sendall(b"".join(batch))
            sent[0] = n + 1
            batch = []
            size = 0
    took = time.time() - start
    print("sent %d reports in %.2f s (%.0f reports/s as the connection took them)"
          % (reports, took, reports / took if took > 0 else 0), flush=True)
    end = time.time() + hold
    while time.time() < end and reader.is_alive():
        time.sleep(0.2)
    done.set()
    reader.join()
    print("ACKs received from Quorlen:", acks[0], flush=True)
    if ended[0] is not None:
        raise ended[0]


if __name__ == "__main__":
    main()
