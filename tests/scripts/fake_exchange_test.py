#!/usr/bin/env python3
"""The fake exchange ends with one plain line, never a traceback, when the
other end closes or resets the connection, paced or flooding, while reports
still go or while it holds the line; and so it does when the real Quorlen
connects to it and is stopped. Its reports carry their RRNs as Quorlen reads
them, its late reports are as many among the alarms as among the rest, and
it sends N7 traces when asked.

Usage: fake_exchange_test.py <fake_exchange.py> [<quorlen executable>]
"""
import datetime
import os
import select
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

SCRIPT = sys.argv[1]
QUORLEN = sys.argv[2] if len(sys.argv) > 2 else ""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_exchange(*options):
    """The fake exchange listening on a free port: (process, port). A port
    free when asked can be taken by another test's connection before the
    exchange binds it; then another port is tried."""
    for _ in range(10):
        port = free_port()
        exchange = subprocess.Popen([sys.executable, SCRIPT, "--port", str(port), "--hold", "20"]
                                    + list(options),
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if exchange.stdout.readline().startswith("waiting on port"):
            return exchange, port
        exchange.communicate()
    raise RuntimeError("the fake exchange found no free port to listen on")


def connect(port):
    end = time.time() + 10
    while True:
        try:
            return socket.create_connection(("127.0.0.1", port), timeout=10)
        except ConnectionRefusedError:
            if time.time() > end:
                raise
            time.sleep(0.05)


def read_until(conn, what):
    got = b""
    while what not in got:
        data = conn.recv(65536)
        if not data:
            break
        got += data
    return got


def end_of(exchange):
    try:
        out, err = exchange.communicate(timeout=20)
    except subprocess.TimeoutExpired:
        exchange.kill()
        out, err = exchange.communicate()
        return None, out, err
    return exchange.returncode, out, err


def check(name, status, out, err, hows, all_went=False):
    problems = []
    want = 0 if all_went else 1
    if status is None:
        problems.append("did not end")
    elif status != want:
        problems.append("status %s, not %d (%s)"
                        % (status, want, "all went" if all_went else "reports were left unsent"))
    if err.strip():
        problems.append("standard error: " + err)
    last = out.strip().splitlines()[-1] if out.strip() else ""
    if not (any(last.startswith("Quorlen %s the connection after " % how) for how in hows)
            and last.endswith(" reports")):
        problems.append("last line: %r" % last)
    print(("ok   " if not problems else "FAIL ") + name, flush=True)
    for p in problems:
        print("     " + p, flush=True)
    return not problems


def close(conn, reset):
    if reset:
        # Linger 0: the close sends RST, as a program killed or a peer that
        # drops unread data does.
        conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    conn.close()


def read_reports(conn, count):
    """What comes until count reports have ended (or the line closes)."""
    got = b""
    while got.count(b"\x03") < count:
        data = conn.recv(65536)
        if not data:
            break
        got += data
    return got


def peer_case(name, options, reset, hows):
    exchange, port = start_exchange(*options)
    conn = connect(port)
    read_until(conn, b"\x03")  # the first report has come
    close(conn, reset)
    return check(name, *end_of(exchange), hows)


def hold_case(name, options, reports, reset, hows):
    """Every report has come, and the other end closes the line while the
    exchange holds it: the last line says how many went (all)."""
    exchange, port = start_exchange("--reports", str(reports), *options)
    conn = connect(port)
    read_reports(conn, reports)
    close(conn, reset)
    status, out, err = end_of(exchange)
    ok = check(name, status, out, err, hows, all_went=True)
    last = out.strip().splitlines()[-1] if out.strip() else ""
    if ok and not last.endswith(" after %d of %d reports" % (reports, reports)):
        print("FAIL " + name + "\n     last line: %r" % last, flush=True)
        ok = False
    return ok


def pace_case(interval, reports):
    """Paced below the 0.2 s the exchange once could not go under: the
    reports come interval apart, not slower and not all at once."""
    name = "paced at %g s" % interval
    exchange, port = start_exchange("--reports", str(reports), "--interval", str(interval),
                                    "--hold", "0")
    conn = connect(port)
    got = b""
    start = time.monotonic()
    first = None
    while got.count(b"\x03") < reports:
        data = conn.recv(65536)
        if not data:
            break
        if first is None:
            first = time.monotonic()
        got += data
    took = time.monotonic() - (first if first is not None else start)
    conn.close()
    status, out, err = end_of(exchange)
    problems = []
    if got.count(b"\x03") != reports:
        problems.append("%d of %d reports came" % (got.count(b"\x03"), reports))
    span = (reports - 1) * interval
    slow = (reports - 1) * 0.2
    # Never faster than the interval asks; well short of 0.2 s a report.
    if not span * 0.9 <= took < span + (slow - span) / 2:
        problems.append("%d reports took %.2f s; %.2f s were asked" % (reports, took, span))
    if status != 0 or err.strip():
        problems.append("status %s, standard error %r" % (status, err))
    print(("ok   " if not problems else "FAIL ") + name, flush=True)
    for p in problems:
        print("     " + p, flush=True)
    return not problems


def help_case():
    """The help says what the interval takes, and its paragraphs stand
    apart: each option's starts a paragraph of its own."""
    out = subprocess.run([sys.executable, SCRIPT, "--help"], capture_output=True, text=True).stdout
    ok = "--interval SECONDS" in out and "0 sends them as fast as the connection takes them" in \
        " ".join(out.split())
    print(("ok   " if ok else "FAIL ") + "the help says what --interval takes", flush=True)
    apart = all("\n\n" + start in out
                for start in ("--late N dates", "--alarms P makes", "--n7 N makes"))
    print(("ok   " if apart else "FAIL ") + "the help's paragraphs stand apart", flush=True)
    return ok and apart


def received_reports(options, count):
    """The reports the fake exchange sends with the options, each as its
    list of lines."""
    exchange, port = start_exchange("--reports", str(count), "--interval", "0", "--hold", "0",
                                    *options)
    conn = connect(port)
    got = read_reports(conn, count)
    conn.close()
    end_of(exchange)
    reports = []
    for block in got.decode("latin-1").split("\x03")[:count]:
        lines = block.replace("\r", "").split("\n")
        reports.append(lines[lines.index("\x02") + 1:] if "\x02" in lines else lines)
    return reports


def rrn_as_read(second_line):
    """The RRN as Quorlen reads it from a header's second line: the four
    characters from the first one after the blanks that follow "SEQ=nnnn+"."""
    at = second_line.index("=")
    rest = second_line[at + 1:]
    after = rest[rest.index(" "):].lstrip(" ")
    return int(after[:4]), after


def report_time(lines):
    return datetime.datetime.strptime(lines[0][22:42], "%Y-%m-%d  %H:%M:%S")


def reports_case():
    """RRNs in four digits, as an exchange prints them and Quorlen reads
    them; late reports as many among the alarms as among the rest (the
    README's --alarms 10 --late 10); N7 traces where asked, with every
    message's dump."""
    problems = []
    reports = received_reports(["--alarms", "10", "--late", "10"], 100)
    if len(reports) != 100:
        problems.append("%d of 100 reports came" % len(reports))
    newest = max(report_time(r) for r in reports)
    late = {"alarm": 0, "other": 0}
    kinds = {"alarm": 0, "other": 0}
    for r in reports:
        rrn, text = rrn_as_read(r[1])
        alarm = r[1].startswith(("  *", " **", "***"))
        want = (2104, 2105, 1107) if alarm else (100,)
        if rrn not in want or text[4] != " ":
            problems.append("RRN read as %d from %r" % (rrn, r[1]))
        kind = "alarm" if alarm else "other"
        kinds[kind] += 1
        if (newest - report_time(r)).total_seconds() >= 250:
            late[kind] += 1
    if kinds != {"alarm": 10, "other": 90} or late != {"alarm": 1, "other": 9}:
        problems.append("alarms and others %s, of them late %s" % (kinds, late))

    reports = received_reports(["--n7", "4", "--alarms", "50"], 12)
    for n, r in enumerate(reports):
        rrn, _ = rrn_as_read(r[1])
        if n % 4 == 0:
            messages = [line.split("MSG = ")[1] for line in r if "MSG = " in line]
            details = [line for line in r if line.startswith("        DETAIL = 85 12 34 56 78")]
            if (rrn != 121 or r[2] != "N7-SIGNALLING"
                    or messages != ["IAM", "ACM", "ANM", "REL", "RLC"] or len(details) != 5):
                problems.append("report %d is no N7 trace: %r" % (n + 1, r[:6]))
        elif rrn == 121:
            problems.append("report %d is an N7 trace" % (n + 1))
    # Half of the nine others are alarms.
    alarms = sum(1 for r in reports if r[1].startswith(("  *", " **", "***")))
    if alarms != 4:
        problems.append("%d alarms among the 9 other reports" % alarms)
    print(("ok   " if not problems else "FAIL ") + "the reports' RRNs, late reports and N7 traces",
          flush=True)
    for p in problems:
        print("     " + p, flush=True)
    return not problems


def quorlen_case():
    """The real program on the fake exchange, stopped while reports still
    come: the exchange ends with its line."""
    exchange, port = start_exchange("--reports", "1000", "--interval", "0.2")
    with tempfile.TemporaryDirectory() as home:
        data = os.path.join(home, "Data")
        os.mkdir(data)
        for f in ("Quorlen.Rrn", "Quorlen.Fil", "Quorlen.Exc"):
            open(os.path.join(data, f), "wb").close()
        with open(os.path.join(data, "Quorlenc.INI"), "wb") as ini:
            ini.write(b"[Port]\r\nComPort1=COMA\r\nIPAddress=127.0.0.1\r\nIpPort=%d\r\n" % port)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=home)
        quorlen = subprocess.Popen([QUORLEN, data], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        try:
            # Quorlen connects 4 seconds after its start.
            end = time.time() + 30
            seen = ""
            while "sent report 2" not in seen and time.time() < end:
                if not select.select([exchange.stdout], [], [], 0.5)[0]:
                    continue
                line = exchange.stdout.readline()
                if not line:
                    break
                seen += line
            if "sent report 2" not in seen:
                exchange.kill()
                print("FAIL Quorlen stopped while reports come\n     Quorlen never took "
                      "reports; the exchange said: %r" % seen, flush=True)
                return False
            quorlen.send_signal(signal.SIGTERM)
            quorlen.wait(timeout=30)
        finally:
            if quorlen.poll() is None:
                quorlen.kill()
        status, out, err = end_of(exchange)
        # Reports still unread in Quorlen's socket when it closes make the
        # system reset the connection (a slow build leaves more unread).
        return check("Quorlen stopped while reports come", status, seen + out, err,
                     ["closed", "reset"])


def main():
    ok = True
    # Unread data at a close makes the system reset the connection: either
    # word is right for a flood.
    for name, options, reset, hows in [
        ("paced, closed", ["--reports", "50", "--interval", "0.2"], False, ["closed"]),
        ("paced, reset", ["--reports", "50", "--interval", "0.2"], True, ["reset"]),
        ("flood, closed", ["--reports", "200000", "--interval", "0"], False, ["reset", "closed"]),
        ("flood, reset", ["--reports", "200000", "--interval", "0"], True, ["reset", "closed"]),
    ]:
        ok &= peer_case(name, options, reset, hows)
    for name, options, reset, hows in [
        ("paced, closed while held", ["--interval", "0.02"], False, ["closed"]),
        ("paced, reset while held", ["--interval", "0.02"], True, ["reset"]),
        ("flood, closed while held", ["--interval", "0"], False, ["closed", "reset"]),
    ]:
        ok &= hold_case(name, options, 5, reset, hows)
    ok &= pace_case(0.02, 100)
    ok &= pace_case(0.1, 20)
    ok &= help_case()
    ok &= reports_case()
    if QUORLEN:
        ok &= quorlen_case()
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
