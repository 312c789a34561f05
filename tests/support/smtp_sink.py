#!/usr/bin/python3
"""A real SMTP server (Debian's aiosmtpd) on a free loopback port, for tests.

It prints "PORT <n>" on its standard output once it listens, refuses the
recipients named by --refuse with 550, and writes every message it accepts
into --out: "<n>.eml" as received and "<n>.json" with its envelope and what
Python's e-mail parser (policy=default) makes of it: the defects of the
message and of each header, the decoded headers, the display names and
addresses of the address headers (as the parser reads them, and as the
older getaddresses and decode_header read them: the parser keeps the blank
between two encoded words of a display name, which RFC 2047 says to drop),
and the body's text. Each command line it
reads ("COMMAND " and the line's bytes as Python writes them), each RCPT and
each message is also a line of "server.log" there. With --delay it answers
EHLO, MAIL, RCPT and DATA that many seconds late, as a slow server does. It
ends when its standard input closes.
"""

import argparse
import asyncio
import email
import email.header
import email.policy
import email.utils
import json
import logging
import os
import sys

from aiosmtpd.smtp import SMTP

HEADERS = ("From", "Reply-To", "To", "Cc", "Bcc", "Subject", "Date", "Message-ID",
           "MIME-Version", "Content-Type", "Content-Transfer-Encoding")
ADDRESS_HEADERS = ("From", "Reply-To", "To", "Cc")


def parse(raw):
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    defects = [type(d).__name__ for d in msg.defects]
    headers = {}
    addresses = {}
    for name, value in msg.items():
        for d in getattr(value, "defects", ()):
            defects.append(name + ": " + type(d).__name__)
        if name in HEADERS:
            headers[name] = str(value)
        if name in ADDRESS_HEADERS:
            addresses[name] = [[a.display_name, a.addr_spec] for a in value.addresses]
    rfc2047 = {}
    for name, value in msg.raw_items():
        if name in ADDRESS_HEADERS:
            unfolded = value.replace("\r\n", "").replace("\n", "")
            rfc2047[name] = [
                [str(email.header.make_header(email.header.decode_header(n))), a]
                for n, a in email.utils.getaddresses([unfolded])]
    try:
        body = msg.get_content()
    except Exception as e:  # a body the parser cannot decode is a finding
        body = None
        defects.append("body: " + type(e).__name__)
    return {"defects": defects, "headers": headers, "addresses": addresses,
            "addresses_rfc2047": rfc2047, "body": body,
            "header_lines": [line for line in raw.split(b"\r\n\r\n", 1)[0]
                             .decode("latin-1").split("\r\n")]}


class CommandLog(logging.Handler):
    """Every line the server reads between commands, as it read it."""

    def __init__(self, sink):
        super().__init__(logging.DEBUG)
        self.sink = sink

    def emit(self, record):
        if record.msg.startswith("_handle_client readline") and record.args:
            self.sink.log("COMMAND %r" % (record.args[0],))


class Sink:
    def __init__(self, out, refuse, no_8bitmime, delay):
        self.out = out
        self.delay = delay
        self.refuse = {r.lower() for r in refuse}
        self.no_8bitmime = no_8bitmime
        self.count = 0

    def log(self, line):
        with open(os.path.join(self.out, "server.log"), "a", encoding="utf-8") as f:
            f.write(line + "\n")

    async def slow(self):
        if self.delay > 0:
            await asyncio.sleep(self.delay)

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        await self.slow()
        session.host_name = hostname
        if self.no_8bitmime:
            responses = [r for r in responses if r[4:] != "8BITMIME"]
        return responses

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        await self.slow()
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        await self.slow()
        if address.lower() in self.refuse:
            answer = "550 5.1.1 <%s>: Recipient address rejected: User unknown" % address
            self.log("RCPT refused %s: %s" % (address, answer))
            return answer
        envelope.rcpt_tos.append(address)
        self.log("RCPT accepted %s" % address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        await self.slow()
        self.count += 1
        raw = envelope.original_content or envelope.content
        base = os.path.join(self.out, "%d" % self.count)
        with open(base + ".eml", "wb") as f:
            f.write(raw)
        found = parse(raw)
        found.update({"helo": session.host_name, "mail_from": envelope.mail_from,
                      "mail_options": envelope.mail_options, "rcpt_tos": envelope.rcpt_tos})
        with open(base + ".json", "w", encoding="utf-8") as f:
            json.dump(found, f, ensure_ascii=False, indent=1)
        self.log("DATA from %s %s to %s: %d bytes, %d defects" % (
            envelope.mail_from, " ".join(envelope.mail_options), ", ".join(envelope.rcpt_tos),
            len(raw), len(found["defects"])))
        return "250 OK queued as %d" % self.count


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--refuse", action="append", default=[])
    parser.add_argument("--no-8bitmime", action="store_true")
    parser.add_argument("--delay", type=float, default=0.0)
    args = parser.parse_args()
    sink = Sink(args.out, args.refuse, args.no_8bitmime, args.delay)
    mail_log = logging.getLogger("mail.log")
    mail_log.setLevel(logging.DEBUG)
    mail_log.propagate = False
    mail_log.addHandler(CommandLog(sink))
    loop = asyncio.get_running_loop()
    server = await loop.create_server(
        lambda: SMTP(sink, hostname="sink.test", ident="smtp sink"), "127.0.0.1", 0)
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    ended = loop.create_future()

    def stdin_readable():
        if not os.read(sys.stdin.fileno(), 4096):
            loop.remove_reader(sys.stdin.fileno())
            ended.set_result(None)

    loop.add_reader(sys.stdin.fileno(), stdin_readable)
    await ended
    server.close()
    await server.wait_closed()


if __name__ == "__main__":
    asyncio.run(main())
