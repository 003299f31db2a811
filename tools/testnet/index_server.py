"""An index server that behaves like the open-source Napster-protocol servers.

One thread runs a selector loop over the listening socket and every client
connection; all server state lives on that thread, so it needs no locks. A
client that sends nonsense, stops reading or vanishes only loses its own
connection.
"""

import json
import re
import selectors
import socket
import sys
import threading
import time

import wire

MOTD_LINES = (
    "VERSION quaver-testnet 1.0",
    "Welcome to the Quaver test network.",
    "This index server listens on the loopback interface only.",
)

NICK_FORBIDDEN = set('%$*?.!",\\')
SEARCH_COMPARES = {"AT LEAST", "AT BEST", "EQUAL TO"}
SEARCH_LIMITS = {"BITRATE": "bitrate", "FREQ": "freq", "LINESPEED": "linespeed", "SIZE": "size"}
MAX_RESULTS_CAP = 100
OUTBUF_LIMIT = 8 * 1024 * 1024
WORD_PATTERN = re.compile(r"[A-Za-z0-9\x80-\xff]+")


def nick_is_valid(nick):
    if not nick or len(nick) > 19 or nick[0] in "#&:-":
        return False
    for ch in nick:
        if not "!" <= ch <= "~" or ch in NICK_FORBIDDEN:
            return False
    return True


ASCII_LOWER = str.maketrans("ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz")


def words_of(text):
    """Runs of letters and digits, ASCII letters folded to lower case; other bytes kept."""
    return [w.translate(ASCII_LOWER) for w in WORD_PATTERN.findall(text)]


def searchable_words(filename):
    """Words a search can match: the last two path components, extension dropped.

    A name without a directory part yields nothing, so it is never found.
    """
    parts = re.split(r"[\\/]", filename)
    if len(parts) < 2:
        return frozenset()
    leaf = parts[-1]
    dot = leaf.rfind(".")
    if dot > 0:
        leaf = leaf[:dot]
    return frozenset(words_of(parts[-2] + " " + leaf))


class SharedFile:
    __slots__ = ("name", "md5", "size", "bitrate", "freq", "length", "words")

    def __init__(self, name, md5, size, bitrate, freq, length):
        self.name = name
        self.md5 = md5
        self.size = size
        self.bitrate = bitrate
        self.freq = freq
        self.length = length
        self.words = searchable_words(name)


class Connection:
    def __init__(self, sock, conn_id, ip):
        self.sock = sock
        self.id = conn_id
        self.ip = ip
        self.inbuf = bytearray()
        self.outbuf = bytearray()
        self.nick = None
        self.data_port = 0
        self.link_speed = 0
        self.shares = []
        self.closing = False
        self.closed = False
        self.opened_at = time.monotonic()
        self.counters = {wire.DOWNLOAD_START: 0, wire.DOWNLOAD_END: 0,
                         wire.UPLOAD_START: 0, wire.UPLOAD_END: 0}

    @property
    def address_number(self):
        return wire.address_number(self.ip)

    def find_share(self, name):
        for shared in self.shares:
            if shared.name == name:
                return shared
        return None


class SearchRequest:
    def __init__(self):
        self.words = []
        self.excluded = []
        self.max_results = MAX_RESULTS_CAP
        self.limits = []  # (attribute, compare, value)

    def accepts(self, holder, shared):
        if not all(w in shared.words for w in self.words):
            return False
        if any(w in shared.words for w in self.excluded):
            return False
        for attribute, compare, value in self.limits:
            actual = holder.link_speed if attribute == "linespeed" else getattr(shared, attribute)
            if compare == "AT LEAST" and actual < value:
                return False
            if compare == "AT BEST" and actual > value:
                return False
            if compare == "EQUAL TO" and actual != value:
                return False
        return True


def parse_search(fields):
    """A SearchRequest, or the error text of a refused request."""
    request = SearchRequest()
    i = 0
    n = len(fields)
    while i < n:
        keyword = fields[i].upper()
        if keyword == "FILENAME" and i + 2 < n and fields[i + 1].upper() in ("CONTAINS", "EXCLUDES"):
            target = request.words if fields[i + 1].upper() == "CONTAINS" else request.excluded
            target.extend(words_of(fields[i + 2]))
            i += 3
        elif keyword == "MAX_RESULTS" and i + 1 < n:
            count = wire.atoi(fields[i + 1])
            request.max_results = MAX_RESULTS_CAP if count <= 0 or count > MAX_RESULTS_CAP else count
            i += 2
        elif keyword in SEARCH_LIMITS and i + 2 < n and fields[i + 1].upper() in SEARCH_COMPARES:
            request.limits.append((SEARCH_LIMITS[keyword], fields[i + 1].upper(),
                                   wire.atoi(fields[i + 2])))
            i += 3
        else:
            return "invalid search request"
    if not request.words:
        return "search failed: request contained no valid words"
    return request


class IndexServer:
    """The index server; start() binds and runs it on its own thread."""

    def __init__(self, host="127.0.0.1", port=0, server_name="localhost",
                 frame_log=None, login_timeout=60.0, registered=None):
        self.host = host
        self.requested_port = port
        self.server_name = server_name
        self.frame_log_path = frame_log
        self.login_timeout = login_timeout
        self.registered = dict(registered or {})  # nick -> password
        self.port = None
        self._frame_log = None
        self._selector = None
        self._listener = None
        self._wake_r = None
        self._wake_w = None
        self._thread = None
        self._stop = False
        self._next_id = 1
        self._connections = {}  # socket -> Connection
        self._online = {}  # nick -> Connection
        self._pending = {}  # (holder, requester, filename) -> "download" | "push"
        self._handling = False
        self._touched = set()  # connections with output not yet flushed

    # ---- life cycle -------------------------------------------------------

    def start(self):
        self._listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._listener.bind((self.host, self.requested_port))
        self._listener.listen(64)
        self._listener.setblocking(False)
        self.port = self._listener.getsockname()[1]
        if self.frame_log_path:
            self._frame_log = open(self.frame_log_path, "a", encoding="ascii")
        self._wake_r, self._wake_w = socket.socketpair()
        self._wake_r.setblocking(False)
        self._selector = selectors.DefaultSelector()
        self._selector.register(self._listener, selectors.EVENT_READ, "listen")
        self._selector.register(self._wake_r, selectors.EVENT_READ, "wake")
        self._thread = threading.Thread(target=self._run, name="index-server", daemon=True)
        self._thread.start()
        return self.port

    def stop(self):
        if self._thread is None:
            return
        self._stop = True
        try:
            self._wake_w.send(b"x")
        except OSError:
            pass
        self._thread.join()
        self._thread = None
        for conn in list(self._connections.values()):
            self._drop(conn)
        self._selector.close()
        self._listener.close()
        self._wake_r.close()
        self._wake_w.close()
        if self._frame_log:
            self._frame_log.close()

    def _run(self):
        while not self._stop:
            for key, events in self._selector.select(timeout=1.0):
                if key.data == "listen":
                    self._accept()
                elif key.data == "wake":
                    try:
                        self._wake_r.recv(64)
                    except OSError:
                        pass
                else:
                    conn = key.data
                    if conn.closed:
                        continue
                    try:
                        if events & selectors.EVENT_READ:
                            self._on_readable(conn)
                        if not conn.closed and events & selectors.EVENT_WRITE:
                            self._flush(conn)
                    except Exception as error:  # only this connection pays for a fault
                        sys.stderr.write("index server: dropping connection %d: %r\n"
                                         % (conn.id, error))
                        self._drop(conn)
            self._expire_logins()

    def _accept(self):
        while True:
            try:
                sock, (ip, _port) = self._listener.accept()
            except (BlockingIOError, InterruptedError):
                return
            except OSError:
                return
            sock.setblocking(False)
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            conn = Connection(sock, self._next_id, ip)
            self._next_id += 1
            self._connections[sock] = conn
            self._selector.register(sock, selectors.EVENT_READ, conn)

    def _expire_logins(self):
        if self.login_timeout is None:
            return
        now = time.monotonic()
        for conn in list(self._connections.values()):
            if conn.nick is None and not conn.closing and now - conn.opened_at > self.login_timeout:
                self._drop(conn)

    # ---- input and output -------------------------------------------------

    def _on_readable(self, conn):
        try:
            chunk = conn.sock.recv(65536)
        except (BlockingIOError, InterruptedError):
            return
        except OSError:
            chunk = b""
        if not chunk:
            self._drop(conn)
            return
        if conn.closing:
            return
        conn.inbuf.extend(chunk)
        frames, oversized = wire.split_frames(conn.inbuf)
        for msg_type, payload in frames:
            if conn.closing or conn.closed:
                return
            text = wire.decode(payload)
            # Replies wait until the frame is logged, so whoever has seen a
            # reply finds the frame that caused it in the log.
            self._handling = True
            try:
                self._handle(conn, msg_type, text)
            except Exception as error:  # a fault here must not take the server down
                self._send(conn, wire.SERVER_MESSAGE, "internal error: %s" % error)
            finally:
                self._handling = False
            self._log_frame(conn, msg_type, text)
            self._flush_touched()
        if oversized and not conn.closed:
            self._drop(conn)

    def _log_frame(self, conn, msg_type, text):
        if not self._frame_log:
            return
        line = json.dumps({"conn": conn.id, "nick": conn.nick, "type": msg_type, "payload": text})
        try:
            self._frame_log.write(line + "\n")
            self._frame_log.flush()
        except OSError as error:
            sys.stderr.write("index server: frame log: %s\n" % error)

    def _send(self, conn, msg_type, text=""):
        if conn.closed or conn.closing:
            return
        conn.outbuf.extend(wire.frame(msg_type, text))
        if len(conn.outbuf) > OUTBUF_LIMIT:
            self._drop(conn)
            return
        self._touched.add(conn)
        if not self._handling:
            self._flush_touched()

    def _flush_touched(self):
        while self._touched:
            conn = self._touched.pop()
            if not conn.closed:
                self._flush(conn)

    def _flush(self, conn):
        while conn.outbuf:
            try:
                sent = conn.sock.send(conn.outbuf)
            except (BlockingIOError, InterruptedError):
                break
            except OSError:
                self._drop(conn)
                return
            del conn.outbuf[:sent]
        events = selectors.EVENT_READ | (selectors.EVENT_WRITE if conn.outbuf else 0)
        self._selector.modify(conn.sock, events, conn)
        if conn.closing and not conn.outbuf:
            self._drop(conn)

    def _refuse(self, conn, msg_type, text):
        """Sends one message, then closes the connection once it is written."""
        self._send(conn, msg_type, text)
        if conn.closed:
            return
        conn.closing = True
        self._touched.add(conn)
        if not self._handling:
            self._flush_touched()

    def _drop(self, conn):
        if conn.closed:
            return
        conn.closed = True
        try:
            self._selector.unregister(conn.sock)
        except (KeyError, ValueError):
            pass
        self._connections.pop(conn.sock, None)
        try:
            conn.sock.close()
        except OSError:
            pass
        if conn.nick is not None and self._online.get(conn.nick) is conn:
            del self._online[conn.nick]
            nick = conn.nick
            for key in [k for k in self._pending if k[0] == nick or k[1] == nick]:
                del self._pending[key]

    # ---- messages ---------------------------------------------------------

    def _handle(self, conn, msg_type, text):
        if conn.nick is None:
            if msg_type in (wire.LOGIN, wire.NEW_USER):
                self._login(conn, msg_type, text)
            elif msg_type == wire.NICK_CHECK:
                self._nick_check(conn, text)
            else:
                self._refuse(conn, wire.ERROR, "invalid command")
            return
        handler = {
            wire.LOGIN: self._login_again,
            wire.NEW_USER: self._login_again,
            wire.NICK_CHECK: self._nick_check,
            wire.SHARE: self._share,
            wire.SEARCH: self._search,
            wire.DOWNLOAD_REQUEST: self._download_request,
            wire.PUSH_REQUEST: self._push_request,
            wire.UPLOAD_ACCEPT: self._upload_accept,
        }.get(msg_type)
        if handler is not None:
            handler(conn, text)
        elif msg_type in conn.counters:
            conn.counters[msg_type] += 1
        else:
            self._send(conn, wire.SERVER_MESSAGE, "Unknown command code %d" % msg_type)

    def _login(self, conn, msg_type, text):
        fields = wire.split_fields(text)
        if fields is None:
            self._refuse(conn, wire.SERVER_MESSAGE, "parameters are unparsable")
            return
        if len(fields) < 5:
            self._refuse(conn, wire.SERVER_MESSAGE, "Too few parameters for login.")
            return
        nick, password, port, _client, speed_text = fields[:5]
        speed = wire.atoi(speed_text)
        if not nick_is_valid(nick):
            self._refuse(conn, wire.ERROR, "Invalid Nickname")
            return
        if speed < 0 or speed > 10:
            self._refuse(conn, wire.ERROR, "%d is an invalid speed" % speed)
            return
        if msg_type == wire.NEW_USER:
            if nick in self.registered:
                self._refuse(conn, wire.ERROR, "Nick registered to another user")
                return
        elif nick in self.registered and self.registered[nick] != password:
            self._refuse(conn, wire.ERROR, "Invalid Password")
            return
        if nick in self._online:
            self._refuse(conn, wire.ERROR, "Someone is already using that nickname")
            return
        if msg_type == wire.NEW_USER:
            self.registered[nick] = password
        conn.nick = nick
        conn.data_port = max(0, min(65535, wire.atoi(port)))
        conn.link_speed = speed
        self._online[nick] = conn
        self._send(conn, wire.LOGIN_ACK, "anon@%s" % self.server_name)
        for line in MOTD_LINES:
            self._send(conn, wire.MOTD, line)
        self._send(conn, wire.STATS, self._stats())

    def _login_again(self, conn, _text):
        self._send(conn, wire.SERVER_MESSAGE, "You are already logged in.")

    def _stats(self):
        files = sum(len(c.shares) for c in self._online.values())
        size = sum(f.size for c in self._online.values() for f in c.shares)
        return "%d %d %d" % (len(self._online), files, size // (1024 ** 3))

    def _nick_check(self, conn, text):
        if not nick_is_valid(text):
            self._send(conn, wire.NICK_INVALID)
        elif text in self.registered:
            self._send(conn, wire.NICK_TAKEN)
        else:
            self._send(conn, wire.NICK_FREE)

    def _share(self, conn, text):
        fields = wire.split_fields(text)
        if fields is None or len(fields) != 6:
            self._send(conn, wire.SERVER_MESSAGE, "parameters are unparsable")
            return
        name, md5, size, bitrate, freq, length = fields
        conn.shares.append(SharedFile(name, md5, wire.atoi(size), wire.atoi(bitrate),
                                      wire.atoi(freq), wire.atoi(length)))

    def _search(self, conn, text):
        fields = wire.split_fields(text)
        if fields is None:
            self._send(conn, wire.SERVER_MESSAGE, "parameters are unparsable")
            self._send(conn, wire.SEARCH_END)
            return
        request = parse_search(fields)
        if isinstance(request, str):
            self._send(conn, wire.SERVER_MESSAGE, request)
            self._send(conn, wire.SEARCH_END)
            return
        found = 0
        for holder in list(self._online.values()):
            if holder is conn:
                continue
            for shared in holder.shares:
                if found >= request.max_results:
                    break
                if request.accepts(holder, shared):
                    self._send(conn, wire.SEARCH_RESULT, '"%s" %s %d %d %d %d %s %d %d' % (
                        shared.name, shared.md5, shared.size, shared.bitrate, shared.freq,
                        shared.length, holder.nick, holder.address_number, holder.link_speed))
                    found += 1
        self._send(conn, wire.SEARCH_END)

    def _holder_and_file(self, conn, text):
        """(holder connection or None, holder nick, filename) of a 203 or 500, or None."""
        fields = wire.split_fields(text)
        if fields is None or len(fields) < 2:
            self._send(conn, wire.SERVER_MESSAGE, "parameters are unparsable")
            return None
        nick, filename = fields[0], fields[1]
        return self._online.get(nick), nick, filename

    def _download_request(self, conn, text):
        parsed = self._holder_and_file(conn, text)
        if parsed is None:
            return
        holder, nick, filename = parsed
        if holder is None:
            self._send(conn, wire.DOWNLOAD_UNAVAILABLE, '%s "%s"' % (nick, filename))
            return
        shared = holder.find_share(filename)
        if shared is None:
            self._send(conn, wire.SERVER_MESSAGE, "%s is not sharing that file" % nick)
            return
        if holder.data_port == 0:
            self._send(conn, wire.DOWNLOAD_ACK, self._download_ack(holder, shared))
            return
        self._pending[(holder.nick, conn.nick, filename)] = "download"
        self._send(holder, wire.UPLOAD_REQUEST, '%s "%s"' % (conn.nick, filename))

    def _push_request(self, conn, text):
        parsed = self._holder_and_file(conn, text)
        if parsed is None:
            return
        holder, nick, filename = parsed
        if holder is None:
            self._send(conn, wire.DOWNLOAD_UNAVAILABLE, '%s "%s"' % (nick, filename))
            return
        if holder.data_port != 0:
            self._send(conn, wire.SERVER_MESSAGE, "%s is not firewalled" % nick)
            return
        shared = holder.find_share(filename)
        if shared is None:
            self._send(conn, wire.SERVER_MESSAGE, "%s is not sharing that file" % nick)
            return
        if conn.data_port == 0:
            self._send(conn, wire.DOWNLOAD_ACK,
                       self._download_ack(holder, shared, md5="firewallerror"))
            return
        self._pending[(holder.nick, conn.nick, filename)] = "push"
        self._send(holder, wire.UPLOAD_REQUEST, '%s "%s"' % (conn.nick, filename))

    def _download_ack(self, holder, shared, md5=None):
        return '%s %d %d "%s" %s %d' % (holder.nick, holder.address_number, holder.data_port,
                                        shared.name, md5 or shared.md5, holder.link_speed)

    def _upload_accept(self, conn, text):
        fields = wire.split_fields(text)
        if fields is None or len(fields) != 2:
            self._send(conn, wire.SERVER_MESSAGE, "parameters are unparsable")
            return
        requester_nick, filename = fields
        shared = conn.find_share(filename)
        if shared is None:
            self._send(conn, wire.SERVER_MESSAGE, "Not sharing that file")
            return
        kind = self._pending.pop((conn.nick, requester_nick, filename), "download")
        requester = self._online.get(requester_nick)
        if requester is None:
            return
        if kind == "push":
            self._send(conn, wire.PUSH_ORDER, '%s %d %d "%s" %s %d' % (
                requester.nick, requester.address_number, requester.data_port, filename,
                shared.md5, requester.link_speed))
        else:
            self._send(requester, wire.DOWNLOAD_ACK, self._download_ack(conn, shared))
