#!/usr/bin/env python3
"""An SMTP server on 127.0.0.1 for the mail tests (aiosmtpd).

Prints "PORT n" first. When its stdin closes it prints, for every message it
took, the envelope and the message as Python's email package reads it:
decoded headers, whether a Bcc header exists, the text part's charset and
decoded text, and each attachment's decoded name, size and bytes.

With the argument "drop" (after the script's folder) the server drops the
connection in the middle of every message: it takes the first line after
DATA, then closes without a reply (reported as "DATA cut off").
"""
import asyncio
import email
import email.policy
import email.utils
import sys
import threading

from aiosmtpd.smtp import SMTP

received = []
cut = []


class DropInData(SMTP):
    """Drops the connection after the first line of the message."""

    async def smtp_DATA(self, arg):
        if not self.envelope.rcpt_tos:
            return await super().smtp_DATA(arg)
        await self.push("354 End data with <CR><LF>.<CR><LF>")
        await self._reader.readuntil(b"\r\n")
        cut.append((self.envelope.mail_from, list(self.envelope.rcpt_tos)))
        self.transport.close()


class Handler:
    async def handle_DATA(self, server, session, envelope):
        received.append((envelope.mail_from, list(envelope.rcpt_tos), envelope.original_content or envelope.content))
        return "250 OK"


def serve(loop, ports, ready):
    asyncio.set_event_loop(loop)
    kind = DropInData if sys.argv[2:3] == ["drop"] else SMTP
    server = loop.run_until_complete(
        loop.create_server(lambda: kind(Handler(), hostname="test.localhost"), "127.0.0.1", 0))
    ports.append(server.sockets[0].getsockname()[1])
    ready.set()
    loop.run_forever()


def show(text):
    return text.replace("\r", "\\r").replace("\n", "\\n")


def report(number, mail_from, rcpt_tos, data):
    print(f"message {number}")
    print(f"envelope from: {mail_from}")
    print(f"envelope to: {', '.join(rcpt_tos)}")
    raw_lines = data.split(b"\r\n")
    bare = b"\n" in data.replace(b"\r\n", b"") or b"\r" in data.replace(b"\r\n", b"")
    print(f"lines end in CR LF: {not bare}")
    print(f"7bit: {all(b < 0x80 for b in data)}")
    msg = email.message_from_bytes(data, policy=email.policy.default)
    for name in ("From", "Reply-To", "To", "Cc", "Subject", "X-Mailer", "MIME-Version"):
        value = msg.get(name)
        print(f"{name}: {show(str(value)) if value is not None else '(none)'}")
    print(f"Bcc header: {'yes' if 'Bcc' in msg or any(l.lower().startswith(b'bcc:') for l in raw_lines) else 'none'}")
    print(f"Date readable: {email.utils.parsedate_to_datetime(msg['Date']) is not None}")
    print(f"Message-ID: {'yes' if str(msg.get('Message-ID', '')).startswith('<') else 'no'}")
    print(f"type: {msg.get_content_type()}")
    for part in msg.walk():
        if part.is_multipart():
            continue
        name = part.get_filename()
        if name is None:
            print(f"text: {part.get_content_type()} charset={part.get_content_charset()} "
                  f"cte={part.get('Content-Transfer-Encoding')}")
            print(f"text body: {show(part.get_content())}")
        else:
            payload = part.get_payload(decode=True)
            print(f"attachment: {show(name)} {len(payload)} bytes {payload!r}")


def main():
    loop = asyncio.new_event_loop()
    ports, ready = [], threading.Event()
    thread = threading.Thread(target=serve, args=(loop, ports, ready), daemon=True)
    thread.start()
    ready.wait()
    print(f"PORT {ports[0]}", flush=True)
    sys.stdin.read()
    loop.call_soon_threadsafe(loop.stop)
    thread.join(5)
    for mail_from, rcpt_tos in cut:
        print(f"DATA cut off: from {mail_from} to {', '.join(rcpt_tos)}")
    print(f"{len(received)} message(s)")
    for i, (mail_from, rcpt_tos, data) in enumerate(received, 1):
        report(i, mail_from, rcpt_tos, data)
    sys.stdout.flush()


if __name__ == "__main__":
    main()
