#!/usr/bin/env python3
"""A scripted peer: logs in, shares a folder of MP3 files, serves and fetches them.

Prints one JSON line once its share announcements are accepted,
    {"nick": "alice", "data_port": 40125, "files": ["C:\\\\Music\\\\Demo Band - First Song.mp3"]}
then reads JSON commands, one per line, from standard input and answers each
with one JSON line (see Peer.command). It ends when standard input closes, on
SIGTERM or SIGINT, or when the server connection ends.
"""

import argparse
import hashlib
import json
import os
import re
import select
import signal
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import mp3gen  # noqa: E402
import wire  # noqa: E402

# close-mid: sends half a file, then closes; stall: sends half, then keeps the
# connection open without sending (until released, the peer ends, or
# stall_seconds pass); stall-once: stalls the first upload only and serves
# normally after it; garbage: answers a request with junk; refuse: closes
# connections without a greeting and ignores push orders (501); ignore:
# leaves upload requests (607) unanswered.
MISBEHAVIOURS = ("close-mid", "stall", "stall-once", "garbage", "refuse", "ignore")
# How a downloader answers a pushed file's SEND header.
PUSH_REPLIES = ("offset", "invalid", "silent")
DIGEST_BYTES = 299008
REQUEST_PATTERN = re.compile(rb'^(\S+) "([^"]*)" (\d+)$', re.S)
GRACE = 0.05  # seconds to wait for further digits of a number that ended a read
PEER_TIMEOUT = 15.0


class PeerError(Exception):
    pass


def announced_digest(path):
    """The digest a client announces for path: the MD5 of at most DIGEST_BYTES
    bytes after the first frame header that begins a 4-byte group counted
    from the file's start (the MD5 of nothing when there is none)."""
    with open(path, "rb") as f:
        data = f.read()
    for group in range(0, len(data) - 3, 4):
        if data[group] == 0xFF and data[group + 1] & 0xF0 == 0xF0:
            return hashlib.md5(data[group + 4:group + 4 + DIGEST_BYTES]).hexdigest()
    return hashlib.md5(b"").hexdigest()


def describe_file(path):
    """(md5, size, bitrate, freq, seconds) of an MP3 file."""
    with open(path, "rb") as f:
        head = f.read(DIGEST_BYTES)
    size = os.path.getsize(path)
    start = 0
    if head[:3] == b"ID3" and len(head) >= 10:
        start = 10 + ((head[6] << 21) | (head[7] << 14) | (head[8] << 7) | head[9])
    bitrate, freq = 128, 44100
    for i in range(start, max(start, len(head) - 3)):
        found = mp3gen.parse_header(head[i:i + 4])
        if found:
            bitrate, freq = found
            break
    return announced_digest(path), size, bitrate, freq, size // (bitrate * 125)


def shared_files(directory, prefix):
    """[(announced name, path)] of the MP3 files below directory, sorted."""
    sep = "\\" if "\\" in prefix else "/"
    found = []
    for root, dirs, files in os.walk(directory):
        dirs.sort()
        for leaf in sorted(files):
            if leaf.lower().endswith(".mp3"):
                path = os.path.join(root, leaf)
                relative = os.path.relpath(path, directory).replace(os.sep, sep)
                # Announced as the bytes the file system holds, one character each.
                found.append((prefix + os.fsencode(relative).decode("latin-1"), path))
    return found


def recv_number(sock, buffer, deadline):
    """Reads until buffer holds digits followed by something or a pause; returns (digits, rest)."""
    while True:
        match = re.match(rb"^(\d+)", buffer)
        if match and len(match.group(1)) < len(buffer):
            return match.group(1), buffer[len(match.group(1)):]
        timeout = GRACE if match else max(0.0, deadline - time.monotonic())
        ready, _, _ = select.select([sock], [], [], timeout)
        if not ready:
            if match:
                return match.group(1), b""
            raise PeerError("no number before the time-out")
        chunk = sock.recv(4096)
        if not chunk:
            if match:
                return match.group(1), b""
            raise PeerError("connection closed before a number")
        buffer += chunk


def recv_request(sock, buffer, deadline):
    """Reads a request text `nick "file" number`; returns (nick, file, number) as bytes/int."""
    while True:
        match = REQUEST_PATTERN.match(buffer)
        timeout = GRACE if match else max(0.0, deadline - time.monotonic())
        ready, _, _ = select.select([sock], [], [], timeout)
        if not ready:
            if match:
                return match.group(1), match.group(2), int(match.group(3))
            raise PeerError("incomplete request: %r" % buffer)
        chunk = sock.recv(4096)
        if not chunk:
            if match:
                return match.group(1), match.group(2), int(match.group(3))
            raise PeerError("connection closed inside the request: %r" % buffer)
        buffer += chunk


class Peer:
    def __init__(self, server, nick, password="testpass", share_dir=None, data_port=-1,
                 link_speed=7, misbehave=None, name_prefix="C:\\Music\\",
                 register=False, email="peer@example.invalid", host="127.0.0.1",
                 upload_limit=None, stall_seconds=None, channels=()):
        self.server = server  # (host, port)
        self.nick = nick
        self.password = password
        self.share_dir = share_dir
        self.requested_data_port = data_port
        self.link_speed = link_speed
        self.misbehave = misbehave
        self.name_prefix = name_prefix
        self.register = register
        self.email = email
        self.host = host
        # Uploads served at once; a 607 beyond them is answered with 619.
        self.upload_limit = upload_limit
        self.stall_seconds = stall_seconds
        self.channels = list(channels)  # joined once the files are announced
        self.data_port = 0
        self.files = {}  # announced name -> path
        self.uploads = []  # one dict per file served
        self.ended = threading.Event()
        self._sock = None
        self._send_lock = threading.Lock()
        self._listener = None
        self._lock = threading.Condition()
        self._replies = []  # (type, text) of server messages a waiting call may want
        self._pushes = {}  # filename -> dict filled by an incoming SEND
        self._threads = []
        self._active_uploads = 0
        self._stalls = 0  # uploads stalled so far
        self._held = set()  # sockets kept open without sending, until released
        self._offline = False  # logged out and not listening, until online()
        self._server_thread = None
        self._serving = set()  # data connections being served
        # Upload requests still to answer as a holder whose queue is full:
        # {"count": N, "place": P or None, "wait": S or None}.
        self._queue = None

    # ---- life cycle -------------------------------------------------------

    def start(self):
        """Logs in and announces the files; raises PeerError when the server refuses."""
        if self.share_dir:
            for name, path in shared_files(self.share_dir, self.name_prefix):
                self.files[name] = path
        if self.requested_data_port != 0:
            self._listen(max(0, self.requested_data_port))
        return self._log_in()

    def _listen(self, port):
        self._listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._listener.bind((self.host, port))
        self._listener.listen(16)
        self._listener.settimeout(0.2)
        self.data_port = self._listener.getsockname()[1]
        self._accept_thread = self._spawn(self._accept_loop, self._listener)

    def offline(self):
        """Leaves the server and stops listening, as a user who quits does:
        the server forgets the files and connects to the data port are
        refused. Uploads under way end."""
        with self._lock:
            self._offline = True
        if self._listener is not None:
            # Shut down first: a close alone leaves the socket listening
            # until the accepting thread's wait returns.
            try:
                self._listener.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            self._listener.close()
            self._accept_thread.join()
        try:
            self._sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        with self._lock:
            serving = list(self._serving)
        for sock in serving:
            try:
                sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        self.release()
        with self._lock:
            while self._server_thread is not None and self._server_thread.is_alive():
                self._lock.wait(0.05)
        self._sock.close()

    def online(self):
        """Comes back after offline(): the same data port, logged in anew,
        every file announced again."""
        with self._lock:
            self._offline = False
        if self.requested_data_port != 0:
            self._listen(self.data_port)
        return self._log_in()

    def _log_in(self):
        self._sock = socket.create_connection(self.server, timeout=PEER_TIMEOUT)
        self._sock.settimeout(None)
        buffer = bytearray()
        if self.register:
            self._send(wire.NEW_USER, '%s %s %d "quaver-testnet 1.0" %d %s' % (
                self.nick, self.password, self.data_port, self.link_speed, self.email))
        else:
            self._send(wire.LOGIN, '%s %s %d "quaver-testnet 1.0" %d' % (
                self.nick, self.password, self.data_port, self.link_speed))
        reply = wire.read_frame(self._sock, buffer)
        if reply is None or reply[0] != wire.LOGIN_ACK:
            raise PeerError("login refused: %r" % (reply,))
        for name, path in self.files.items():
            md5, size, bitrate, freq, seconds = describe_file(path)
            self._send(wire.SHARE, '"%s" %s %d %d %d %d' % (name, md5, size, bitrate, freq, seconds))
        for channel in self.channels:
            self._send(wire.JOIN, channel)
        # The server answers in order, so the reply to this check means every
        # announcement before it has been handled.
        self._send(wire.NICK_CHECK, self.nick)
        while True:
            reply = wire.read_frame(self._sock, buffer)
            if reply is None:
                raise PeerError("server closed the connection after login")
            if reply[0] == wire.SERVER_MESSAGE:
                raise PeerError("share refused: %s" % reply[1])
            if reply[0] in (wire.NICK_FREE, wire.NICK_TAKEN, wire.NICK_INVALID):
                break
            if reply[0] not in (wire.JOIN_ACK, wire.CHANNEL_MEMBER, wire.CHANNEL_MEMBERS_END,
                                wire.CHANNEL_TOPIC):
                self._replies.append(reply)
        self._server_thread = self._spawn(self._server_loop, buffer)
        return self.ready_info()

    def ready_info(self):
        return {"nick": self.nick, "data_port": self.data_port, "files": list(self.files)}

    def stop(self):
        self.ended.set()
        if self._sock is not None:
            try:
                self._sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            self._sock.close()
        for thread in self._threads:
            thread.join(timeout=5)
        if self._listener is not None:
            self._listener.close()

    def _spawn(self, target, *args):
        thread = threading.Thread(target=target, args=args, daemon=True)
        self._threads.append(thread)
        thread.start()
        return thread

    def _send(self, msg_type, text=""):
        with self._send_lock:
            self._sock.sendall(wire.frame(msg_type, text))

    # ---- server messages --------------------------------------------------

    def _server_loop(self, buffer):
        try:
            while not self.ended.is_set():
                message = wire.read_frame(self._sock, buffer)
                if message is None:
                    break
                self._on_server_message(*message)
        except OSError:
            pass
        with self._lock:
            if not self._offline:
                self.ended.set()
            self._lock.notify_all()

    def _on_server_message(self, msg_type, text):
        if msg_type == wire.UPLOAD_REQUEST:
            if self.misbehave != "ignore":
                fields = wire.split_fields(text)
                if fields and len(fields) >= 2:
                    with self._lock:
                        busy = self.upload_limit is not None and \
                            self._active_uploads >= self.upload_limit
                        queue = self._queue
                        if queue is not None:
                            queue["count"] -= 1
                            if queue["count"] <= 0:
                                self._queue = None
                    if queue is not None:
                        said = "".join(" %d" % (queue.get(key) or 0) for key in ("place", "wait"))
                        self._send(wire.UPLOAD_LIMIT, '%s "%s" %d%s' % (
                            fields[0], fields[1], self.upload_limit or 0, said))
                    elif busy:
                        self._send(wire.UPLOAD_LIMIT, '%s "%s" %d' % (
                            fields[0], fields[1], self.upload_limit))
                    else:
                        self._send(wire.UPLOAD_ACCEPT, '%s "%s"' % (fields[0], fields[1]))
        elif msg_type == wire.PUSH_ORDER:
            if self.misbehave != "refuse":
                self._spawn(self._push, text)
        else:
            with self._lock:
                self._replies.append((msg_type, text))
                self._lock.notify_all()

    def _wait_reply(self, accept, timeout):
        """The first collected server message for which accept() holds, removed; or None."""
        deadline = time.monotonic() + timeout
        with self._lock:
            while True:
                for i, reply in enumerate(self._replies):
                    if accept(*reply):
                        return self._replies.pop(i)
                remaining = deadline - time.monotonic()
                if remaining <= 0 or self.ended.is_set():
                    return None
                self._lock.wait(remaining)

    # ---- serving ----------------------------------------------------------

    def _accept_loop(self, listener):
        while not self.ended.is_set():
            try:
                sock, _ = listener.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            self._spawn(self._serve, sock)

    def _serve(self, sock):
        with self._lock:
            self._serving.add(sock)
        try:
            if self.misbehave == "refuse":
                return
            sock.sendall(b"1")
            deadline = time.monotonic() + PEER_TIMEOUT
            buffer = b""
            while True:
                if buffer.startswith(b"GET"):
                    nick, name, offset = recv_request(sock, buffer[3:], deadline)
                    self._upload(sock, wire.decode(nick), wire.decode(name), offset)
                    return
                if buffer.startswith(b"SEND"):
                    nick, name, size = recv_request(sock, buffer[4:], deadline)
                    self._receive_push(sock, wire.decode(nick), wire.decode(name), size)
                    return
                if not (b"GET".startswith(buffer) or b"SEND".startswith(buffer)):
                    return
                ready, _, _ = select.select([sock], [], [], max(0.0, deadline - time.monotonic()))
                chunk = sock.recv(4096) if ready else b""
                if not chunk:
                    return
                buffer += chunk
        except (OSError, PeerError) as error:
            sys.stderr.write("peer %s: %s\n" % (self.nick, error))
        finally:
            with self._lock:
                self._serving.discard(sock)
            sock.close()

    def _upload(self, sock, requester, name, offset, size_reply=True):
        """Sends a shared file from offset; size_reply is false in a push."""
        path = self.files.get(name)
        if path is None:
            sock.sendall(b"FILE NOT SHARED")
            return
        with open(path, "rb") as f:
            data = f.read()
        record = {"nick": requester, "file": name, "offset": offset, "sent": 0, "complete": False}
        with self._lock:
            self.uploads.append(record)
            self._active_uploads += 1
            stall = self.misbehave == "stall" or (self.misbehave == "stall-once" and self._stalls == 0)
            self._stalls += 1 if stall else 0
            if stall:
                # Held from here on: a release while the half is still
                # being sent ends this connection too.
                self._held.add(sock)
        finished = []

        def finish():  # called with self._lock held
            if not finished:
                finished.append(True)
                self._active_uploads -= 1
                self._lock.notify_all()
        try:
            if self.misbehave == "garbage":
                sock.sendall(b"garbage!\xff\xfe not a size")
                return
            if size_reply:
                sock.sendall(str(len(data)).encode("ascii"))
            body = data[offset:]
            if self.misbehave == "close-mid" or stall:
                body = body[:len(body) // 2]
            for start in range(0, len(body), 4096):
                sock.sendall(body[start:start + 4096])
                with self._lock:
                    record["sent"] = start + len(body[start:start + 4096])
            if stall:
                self._hold(sock, self.stall_seconds, finish)
                return
            with self._lock:
                record["complete"] = self.misbehave in (None, "stall-once", "ignore")
                self._lock.notify_all()
        finally:
            with self._lock:
                finish()
                self._held.discard(sock)
                self._lock.notify_all()

    def _hold(self, sock, seconds=None, on_end=None):
        """Keeps a connection, already among the held ones, open without
        sending until it is released, the other side closes, the peer ends, or
        seconds pass; on_end runs under the lock just before release() learns
        that it has ended."""
        deadline = None if seconds is None else time.monotonic() + seconds
        try:
            while not self.ended.is_set():
                if deadline is not None and time.monotonic() >= deadline:
                    break
                ready, _, _ = select.select([sock], [], [], 0.2)
                if ready and not sock.recv(4096):
                    break
        except (OSError, ValueError):
            pass
        finally:
            with self._lock:
                if on_end is not None:
                    on_end()
                self._held.discard(sock)
                self._lock.notify_all()

    def release(self):
        """Ends every connection kept open by a stall or a silent push reply
        and waits until their uploads have ended; returns how many."""
        with self._lock:
            held = list(self._held)
        for sock in held:
            try:
                sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        deadline = time.monotonic() + PEER_TIMEOUT
        with self._lock:
            while any(sock in self._held for sock in held) and time.monotonic() < deadline:
                self._lock.wait(max(0.0, deadline - time.monotonic()))
        return len(held)

    def _push(self, text):
        fields = wire.split_fields(text)
        try:
            if fields is None or len(fields) < 4:
                raise PeerError("unreadable push order: %s" % text)
            requester, address, port, name = fields[0], wire.atoi(fields[1]), wire.atoi(fields[2]), fields[3]
            if name not in self.files:
                raise PeerError("push order for a file not shared: %s" % name)
            size = os.path.getsize(self.files[name])
            with socket.create_connection((wire.dotted_address(address), port), timeout=PEER_TIMEOUT) as sock:
                greeting = sock.recv(1)
                if len(greeting) != 1:
                    raise PeerError("no greeting from %s" % requester)
                sock.sendall(b"SEND")
                sock.sendall(wire.encode('%s "%s" %d' % (self.nick, name, size)))
                digits, _ = recv_number(sock, b"", time.monotonic() + PEER_TIMEOUT)
                self._upload(sock, requester, name, int(digits), size_reply=False)
        except (OSError, PeerError) as error:
            sys.stderr.write("peer %s: push failed: %s\n" % (self.nick, error))

    def _receive_push(self, sock, sender, name, size):
        with self._lock:
            expected = self._pushes.get(name)
        if expected is None or expected["nick"] != sender:
            return
        with self._lock:
            expected.update(size=size, received=0)
        reply = expected.get("reply", "offset")
        if reply == "invalid":
            sock.sendall(b"INVALID REQUEST")
        elif reply == "silent":
            with self._lock:
                self._held.add(sock)
                expected["done"] = True
                self._lock.notify_all()
            self._hold(sock)
            return
        else:
            offset = expected.get("offset", 0)
            sock.sendall(str(offset).encode("ascii"))
            received = self._receive_into(sock, expected["path"], b"", size, offset)
            expected["received"] = received
        with self._lock:
            expected["done"] = True
            self._lock.notify_all()

    @staticmethod
    def _receive_into(sock, path, first, size, offset=0):
        """Writes the bytes from offset to size into path, keeping the file's
        first offset bytes; returns how many arrived."""
        received = 0
        want = max(0, size - offset)
        with open(path, "r+b" if offset and os.path.exists(path) else "wb") as out:
            out.seek(offset)
            out.truncate()
            if first:
                out.write(first[:want])
                received = min(len(first), want)
            sock.settimeout(PEER_TIMEOUT)
            while received < want:
                try:
                    chunk = sock.recv(min(65536, want - received))
                except socket.timeout:
                    break
                if not chunk:
                    break
                out.write(chunk)
                received += len(chunk)
        return received

    # ---- fetching ---------------------------------------------------------

    def search(self, query, timeout=PEER_TIMEOUT):
        """Sends a search; returns (result payloads, 404 texts)."""
        self._send(wire.SEARCH, query)
        results, errors = [], []
        while True:
            reply = self._wait_reply(
                lambda t, _x: t in (wire.SEARCH_RESULT, wire.SEARCH_END, wire.SERVER_MESSAGE), timeout)
            if reply is None:
                errors.append("no end of search")
                return results, errors
            if reply[0] == wire.SEARCH_END:
                return results, errors
            (results if reply[0] == wire.SEARCH_RESULT else errors).append(reply[1])

    def fetch(self, holder, name, dest_dir, timeout=PEER_TIMEOUT, offset=0, via="auto",
              reply="offset"):
        """Downloads a file the way a client does (GET, or a push when the holder has no port).

        offset: where the download starts (the GET's offset, or the number
        replied to a pushed SEND); the file's bytes before it are kept.
        via "push" sends the 500 at once, without a 203 before it.
        reply: how a pushed SEND is answered (PUSH_REPLIES): the offset,
        "INVALID REQUEST", or nothing (the connection is then held open).
        """
        result = {"ok": False, "nick": holder, "file": name, "offset": offset}
        path = os.path.join(dest_dir, re.split(r"[\\/]", name)[-1])
        result["path"] = path
        if via == "push":
            self._fetch_push(holder, name, path, result, timeout, offset, reply)
            return result
        self._send(wire.DOWNLOAD_REQUEST, '%s "%s"' % (holder, name))

        def answer(msg_type, text):
            if msg_type == wire.SERVER_MESSAGE:
                return True
            fields = wire.split_fields(text) or []
            if msg_type == wire.DOWNLOAD_ACK:
                return len(fields) >= 4 and fields[0] == holder and fields[3] == name
            return msg_type in (wire.DOWNLOAD_UNAVAILABLE, wire.QUEUE_FULL) and \
                fields[:2] == [holder, name]

        ack = self._wait_reply(answer, timeout)
        if ack is not None and ack[0] == wire.QUEUE_FULL:
            result.update(error="the holder's upload slots are full", queue_full=ack[1])
            return result
        if ack is None or ack[0] != wire.DOWNLOAD_ACK:
            result["error"] = "no download acknowledgement: %r" % (ack,)
            return result
        fields = wire.split_fields(ack[1])
        address, port = wire.atoi(fields[1]), wire.atoi(fields[2])
        result["md5"] = fields[4] if len(fields) > 4 else ""
        if result["md5"] == "firewallerror":
            result["error"] = "both sides without a data port"
            return result
        self._send(wire.DOWNLOAD_START)
        try:
            if port > 0:
                self._fetch_get(wire.dotted_address(address), port, name, path, result, offset)
            else:
                self._fetch_push(holder, name, path, result, timeout, offset, reply)
        finally:
            self._send(wire.DOWNLOAD_END)
        return result

    def _fetch_get(self, host, port, name, path, result, offset=0):
        try:
            with socket.create_connection((host, port), timeout=PEER_TIMEOUT) as sock:
                greeting = sock.recv(1)
                if len(greeting) != 1:
                    result["error"] = "no greeting"
                    return
                sock.sendall(b"GET")
                sock.sendall(wire.encode('%s "%s" %d' % (self.nick, name, offset)))
                digits, rest = recv_number(sock, b"", time.monotonic() + PEER_TIMEOUT)
                size = int(digits)
                received = self._receive_into(sock, path, rest, size, offset)
                result.update(size=size, received=received, ok=offset + received == size)
        except (OSError, PeerError) as error:
            result["error"] = str(error)

    def _fetch_push(self, holder, name, path, result, timeout, offset=0, reply="offset"):
        if self.data_port == 0:
            result["error"] = "both sides without a data port"
            return
        self.expect_push(holder, name, path, offset, reply)
        self._send(wire.PUSH_REQUEST, '%s "%s"' % (holder, name))
        result.update(self.push_result(name, timeout, holder))

    def expect_push(self, holder, name, path, offset=0, reply="offset"):
        """Accepts one SEND of name from holder on the data port from now on."""
        with self._lock:
            self._pushes[name] = {"nick": holder, "path": path, "done": False,
                                  "offset": offset, "reply": reply}

    def push_result(self, name, timeout=PEER_TIMEOUT, holder=None):
        """Waits for the SEND that expect_push awaits; what it brought. With
        holder, a 620 from it for name ends the wait."""
        deadline = time.monotonic() + timeout

        def queue_full():
            for i, (msg_type, text) in enumerate(self._replies):
                if msg_type == wire.QUEUE_FULL and (wire.split_fields(text) or [])[:2] == [holder, name]:
                    return self._replies.pop(i)[1]
            return None

        with self._lock:
            expected = self._pushes.get(name)
            if expected is None:
                return {"ok": False, "error": "no push expected for %s" % name}
            full = None
            while not expected["done"] and time.monotonic() < deadline and not self.ended.is_set():
                full = queue_full() if holder is not None else None
                if full is not None:
                    break
                self._lock.wait(max(0.0, deadline - time.monotonic()))
            self._pushes.pop(name, None)
        if full is not None:
            return {"ok": False, "error": "the holder's upload slots are full", "queue_full": full}
        if "size" not in expected:
            return {"ok": False, "error": "no push arrived"}
        answer = {"size": expected["size"], "received": expected["received"],
                  "offset": expected["offset"], "reply": expected["reply"],
                  "path": expected["path"], "ok": False}
        if not expected["done"]:
            answer["error"] = "push incomplete"
        elif expected["reply"] == "offset":
            answer["ok"] = expected["offset"] + expected["received"] == expected["size"]
        return answer

    def received(self, types, count=0, timeout=PEER_TIMEOUT):
        """Takes the collected server messages of the given types, in order,
        after waiting until there are at least count of them."""
        deadline = time.monotonic() + timeout
        wanted = set(types)
        with self._lock:
            while sum(1 for t, _ in self._replies if t in wanted) < count:
                remaining = deadline - time.monotonic()
                if remaining <= 0 or self.ended.is_set():
                    break
                self._lock.wait(remaining)
            taken = [r for r in self._replies if r[0] in wanted]
            self._replies = [r for r in self._replies if r[0] not in wanted]
        return [{"type": t, "payload": p} for t, p in taken]

    # ---- commands ---------------------------------------------------------

    def command(self, request):
        """Carries out one command; returns its JSON-ready answer.

        {"cmd": "search", "query": "FILENAME CONTAINS \\"x\\" MAX_RESULTS 10"}
            -> {"results": [201 payloads], "errors": [404 texts]}
        {"cmd": "fetch", "nick": HOLDER, "file": NAME, "dest": DIR
         [, "offset": N, "via": "auto" | "push", "reply": "offset" | "invalid" | "silent",
          "timeout": S]}
            -> {"ok": bool, "path": ..., "size": N, "received": N, "offset": N, "error": ...}
            (received counts the bytes from the offset on)
        {"cmd": "expect_push", "nick": HOLDER, "file": NAME, "dest": DIR [, "offset", "reply"]}
            -> {"ok": true}: accept one SEND of NAME from HOLDER, unasked
        {"cmd": "push_result", "file": NAME [, "timeout": S]}
            -> what that SEND brought, as for fetch
        {"cmd": "send", "type": N, "payload": TEXT} -> {"ok": true}
        {"cmd": "received", "types": [N, ...] [, "count": N, "timeout": S]}
            -> {"messages": [{"type", "payload"}]}: the server messages of those
            types collected so far (after waiting for at least count), taken away
        {"cmd": "uploads"} -> {"uploads": [{"nick", "file", "offset", "sent", "complete"}]}
        {"cmd": "release"} -> {"released": N}: ends the connections held open by
            a stall or a silent push reply
        {"cmd": "offline"} -> {"ok": true}: leaves the server and stops listening
        {"cmd": "online"} -> the ready line again: back on the same data port
        {"cmd": "queue", "count": N [, "place": P, "wait": S]} -> {"ok": true}:
            the next N upload requests are answered as a holder whose queue is
            full (619, with the place and the seconds to wait when given)
        """
        cmd = request.get("cmd")
        if cmd == "search":
            results, errors = self.search(request["query"])
            return {"results": results, "errors": errors}
        if cmd == "fetch":
            reply = request.get("reply", "offset")
            if reply not in PUSH_REPLIES:
                return {"error": "unknown reply %r" % reply}
            return self.fetch(request["nick"], request["file"], request["dest"],
                              request.get("timeout", PEER_TIMEOUT), int(request.get("offset", 0)),
                              request.get("via", "auto"), reply)
        if cmd == "expect_push":
            path = os.path.join(request["dest"], re.split(r"[\\/]", request["file"])[-1])
            self.expect_push(request["nick"], request["file"], path,
                             int(request.get("offset", 0)), request.get("reply", "offset"))
            return {"ok": True}
        if cmd == "push_result":
            return self.push_result(request["file"], request.get("timeout", PEER_TIMEOUT))
        if cmd == "received":
            return {"messages": self.received(request["types"], int(request.get("count", 0)),
                                              request.get("timeout", PEER_TIMEOUT))}
        if cmd == "release":
            return {"released": self.release()}
        if cmd == "offline":
            self.offline()
            return {"ok": True}
        if cmd == "online":
            return self.online()
        if cmd == "queue":
            with self._lock:
                self._queue = {"count": int(request.get("count", 1)),
                               "place": request.get("place"), "wait": request.get("wait")}
            return {"ok": True}
        if cmd == "send":
            self._send(int(request["type"]), request.get("payload", ""))
            return {"ok": True}
        if cmd == "uploads":
            with self._lock:
                return {"uploads": [dict(u) for u in self.uploads]}
        return {"error": "unknown command %r" % cmd}


def parse_args(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--server", required=True, help="HOST:PORT of the index server")
    parser.add_argument("--nick", required=True)
    parser.add_argument("--password", default="testpass")
    parser.add_argument("--share", help="folder whose MP3 files are shared")
    parser.add_argument("--data-port", type=int, default=-1,
                        help="0: no data port (firewalled); default: a free port")
    parser.add_argument("--generate", type=int, default=0,
                        help="first write this many generated MP3 files into the share folder")
    parser.add_argument("--first-song", type=int, default=0,
                        help="index of the first generated song name")
    parser.add_argument("--frames", type=int, default=200, help="frames per generated file")
    parser.add_argument("--misbehave", choices=MISBEHAVIOURS)
    parser.add_argument("--link-speed", type=int, default=7)
    parser.add_argument("--name-prefix", default="C:\\Music\\",
                        help="put before each file's path below the share folder when announcing")
    parser.add_argument("--register", action="store_true", help="log in as a new user (type 6)")
    parser.add_argument("--upload-limit", type=int,
                        help="uploads served at once; a request beyond them is answered with 619")
    parser.add_argument("--join", action="append", default=[], metavar="CHANNEL",
                        help="join this channel once the files are announced (repeatable)")
    parser.add_argument("--stall-seconds", type=float,
                        help="a stalled upload closes its connection after this many seconds")
    return parser.parse_args(argv)


def main(argv=None):
    args = parse_args(argv)
    host, _, port = args.server.rpartition(":")
    if args.generate:
        if not args.share:
            sys.stderr.write("--generate needs --share\n")
            return 2
        mp3gen.generate(args.share, args.generate, seed=args.nick, frames=args.frames,
                        first=args.first_song)
    peer = Peer((host or "127.0.0.1", int(port)), args.nick, args.password, args.share,
                args.data_port, args.link_speed, args.misbehave, args.name_prefix, args.register,
                upload_limit=args.upload_limit, stall_seconds=args.stall_seconds,
                channels=args.join)
    try:
        info = peer.start()
    except (OSError, PeerError) as error:
        sys.stderr.write("peer %s: %s\n" % (args.nick, error))
        return 1

    # The handler only sets a flag: Event.set there could deadlock against
    # the interrupted main thread holding the event's lock.
    signalled = []
    signal.signal(signal.SIGTERM, lambda _s, _f: signalled.append(True))
    signal.signal(signal.SIGINT, lambda _s, _f: signalled.append(True))
    sys.stdout.write(json.dumps(info) + "\n")
    sys.stdout.flush()
    commands = threading.Thread(target=command_loop, args=(peer,), daemon=True)
    commands.start()
    while not signalled and not peer.ended.is_set():
        time.sleep(0.05)
    peer.stop()
    return 0


def command_loop(peer):
    try:
        for line in sys.stdin:
            line = line.strip()
            if not line:
                continue
            try:
                answer = peer.command(json.loads(line))
            except (ValueError, KeyError, OSError) as error:
                answer = {"error": str(error)}
            sys.stdout.write(json.dumps(answer) + "\n")
            sys.stdout.flush()
    except (OSError, ValueError):
        pass
    peer.ended.set()


if __name__ == "__main__":
    sys.exit(main())
