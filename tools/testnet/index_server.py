"""An index server that behaves like the open-source Napster-protocol servers.

One thread runs a selector loop over the listening socket and every client
connection; all server state lives on that thread, so it needs no locks. A
client that sends nonsense, stops reading or vanishes only loses its own
connection.
"""

import json
import queue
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
# Names kept for the servers' own services, in any case.
NICK_RESERVED = {"operserv", "chanserv", "operator", "nickserv"}
SEARCH_COMPARES = {"AT LEAST", "AT BEST", "EQUAL TO"}
SEARCH_LIMITS = {"BITRATE": "bitrate", "FREQ": "freq", "LINESPEED": "linespeed", "SIZE": "size"}
MAX_RESULTS_CAP = 100
# Channels every server starts with: (name, topic).
DEFAULT_CHANNELS = (
    ("Lobby", "Welcome to the Quaver test network"),
    ("Demo", "Talk about the demo bands here"),
)
TRANSFER_NOTICES = (wire.DOWNLOAD_START, wire.DOWNLOAD_END, wire.UPLOAD_START, wire.UPLOAD_END)
OUTBUF_LIMIT = 8 * 1024 * 1024
WORD_PATTERN = re.compile(r"[A-Za-z0-9\x80-\xff]+")


def nick_is_valid(nick):
    if not nick or len(nick) > 19 or nick[0] in "#&:-":
        return False
    if nick.lower() in NICK_RESERVED:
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


class Channel:
    def __init__(self, name, topic="", permanent=False):
        self.name = name
        self.topic = topic
        self.permanent = permanent  # kept when its last member leaves
        self.members = []  # connections, in the order they joined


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
        self.client = ""
        self.logged_in_at = None
        self.shares = []
        self.hotlist = []  # nicks whose arrivals and departures this user is told of
        self.channels = []  # names of the channels joined, in order
        self.closing = False
        self.closed = False
        self.opened_at = time.monotonic()
        # Transfer notices (218-221) received on this connection.
        self.counters = {t: 0 for t in TRANSFER_NOTICES}

    def transfers_running(self, start, end):
        return max(0, self.counters[start] - self.counters[end])

    def member_text(self, channel):
        """The fields that describe a channel member (408, 406, 407)."""
        return "%s %s %d %d" % (channel, self.nick, len(self.shares), self.link_speed)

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
                 frame_log=None, login_timeout=60.0, registered=None, channels=None,
                 firewall_error="digest", echo_public=True):
        self.host = host
        self.requested_port = port
        self.server_name = server_name
        self.frame_log_path = frame_log
        self.login_timeout = login_timeout
        self.registered = dict(registered or {})  # nick -> password
        # How a download between two firewalled users is refused: "digest"
        # puts the word firewallerror where the 204's digest goes, "text"
        # answers with a 404 text instead.
        self.firewall_error = firewall_error
        # Whether the speaker of a channel message gets its own 403 too.
        self.echo_public = echo_public
        self._channels = {}  # name -> Channel, in creation order
        for name, topic in (DEFAULT_CHANNELS if channels is None else channels):
            self._channels[name] = Channel(name, topic, permanent=True)
        # Transfer notices per nick over all its logins: nick -> {type: count}.
        self._transfer_totals = {}
        self._calls = queue.Queue()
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
        self._silent = False  # set_silent: new connections are never read
        self._held = []  # the sockets taken while silent

    # ---- life cycle -------------------------------------------------------

    def _listen_socket(self, port):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind((self.host, port))
        listener.listen(64)
        listener.setblocking(False)
        return listener

    def start(self):
        self._listener = self._listen_socket(self.requested_port)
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
        self._run_calls()
        for conn in list(self._connections.values()):
            self._drop(conn)
        for sock in self._held:
            sock.close()
        self._selector.close()
        if self._listener is not None:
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
            self._run_calls()
            self._expire_logins()

    # ---- inspection from other threads --------------------------------------

    def call(self, function, *args):
        """Runs function(*args) on the server's thread and returns its result."""
        if self._thread is None or threading.current_thread() is self._thread:
            return function(*args)
        done = threading.Event()
        box = []
        self._calls.put((function, args, box, done))
        try:
            self._wake_w.send(b"c")
        except OSError:
            pass
        done.wait()
        return box[0]

    def _run_calls(self):
        while True:
            try:
                function, args, box, done = self._calls.get_nowait()
            except queue.Empty:
                return
            try:
                box.append(function(*args))
            except Exception as error:  # a bad inspection must not stop the server
                box.append({"error": repr(error)})
            done.set()
            self._flush_touched()

    def transfer_counts(self, nick):
        """{type: count} of the transfer notices (218-221) nick has sent over all its logins."""
        return self.call(lambda: dict(self._transfer_totals.get(nick, {t: 0 for t in TRANSFER_NOTICES})))

    def online_users(self):
        return self.call(lambda: sorted(self._online))

    def inject(self, nick, msg_type, payload=""):
        """Sends one frame of any type to a logged-in user; False when nick is not online."""
        def run():
            conn = self._online.get(nick)
            if conn is None:
                return False
            self._send(conn, msg_type, payload)
            return True
        return self.call(run)

    def drop_user(self, nick):
        """Closes a logged-in user's connection, as a server that loses it; False when not online."""
        def drop():
            conn = self._online.get(nick)
            if conn is None:
                return False
            self._drop(conn)
            return True
        return self.call(drop)

    def set_listening(self, listening):
        """Stops taking connections (connects are refused) or takes them again on the same port."""
        def change():
            if listening and self._listener is None:
                self._listener = self._listen_socket(self.port)
                self._selector.register(self._listener, selectors.EVENT_READ, "listen")
            elif not listening and self._listener is not None:
                self._selector.unregister(self._listener)
                self._listener.close()
                self._listener = None
            return True
        return self.call(change)

    def set_silent(self, silent):
        """While silent, connections are taken but nothing they send is read or answered."""
        def change():
            self._silent = silent
            return True
        return self.call(change)

    def part_user(self, nick, channel):
        """Takes nick out of a channel unasked: it gets a 401, the other members a 407."""
        def run():
            conn = self._online.get(nick)
            if conn is None or channel not in conn.channels:
                return False
            self._leave_channel(conn, channel)
            self._send(conn, wire.PART, channel)
            return True
        return self.call(run)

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
            if self._silent:
                # Held open and never read: a server that says nothing.
                self._held.append(sock)
                continue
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
            for channel in list(conn.channels):
                self._leave_channel(conn, channel)
            for watcher in self._watchers_of(nick):
                self._send(watcher, wire.USER_SIGNOFF, nick)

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
            wire.UPLOAD_LIMIT: self._upload_limit,
            wire.STATS: self._stats_request,
            wire.PRIVATE_MESSAGE: self._private_message,
            wire.HOTLIST_INITIAL: self._hotlist_add,
            wire.HOTLIST_ADD: self._hotlist_add,
            wire.HOTLIST_REMOVE: self._hotlist_remove,
            wire.BROWSE: self._browse,
            wire.WHOIS: self._whois,
            wire.CHANNEL_LIST: self._channel_list,
            wire.JOIN: self._join,
            wire.PART: self._part,
            wire.PUBLIC: self._public,
        }.get(msg_type)
        if handler is not None:
            handler(conn, text)
        elif msg_type in conn.counters:
            # Download and upload notices: counted, never answered.
            conn.counters[msg_type] += 1
            self._transfer_totals[conn.nick][msg_type] += 1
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
        nick, password, port, client, speed_text = fields[:5]
        speed = wire.atoi(speed_text)
        if not nick_is_valid(nick):
            self._refuse(conn, wire.ERROR, "Invalid Nickname")
            return
        if speed < 0 or speed > 10:
            self._refuse(conn, wire.ERROR, "%d is an invalid speed" % speed)
            return
        if not 0 <= wire.atoi(port) <= 65535:
            self._refuse(conn, wire.ERROR, "%s: invalid port" % port)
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
        conn.data_port = wire.atoi(port)
        conn.link_speed = speed
        conn.client = client
        conn.logged_in_at = time.monotonic()
        self._online[nick] = conn
        self._transfer_totals.setdefault(nick, {t: 0 for t in TRANSFER_NOTICES})
        self._send(conn, wire.LOGIN_ACK, "anon@%s" % self.server_name)
        for line in MOTD_LINES:
            self._send(conn, wire.MOTD, line)
        self._send(conn, wire.STATS, self._stats())
        for watcher in self._watchers_of(nick):
            self._send(watcher, wire.USER_SIGNON, "%s %d" % (nick, speed))

    def _login_again(self, conn, _text):
        self._send(conn, wire.SERVER_MESSAGE, "You are already logged in.")

    def _stats(self):
        """<users> <files> <gigabytes>, the gigabytes rounded down."""
        files = sum(len(c.shares) for c in self._online.values())
        size = sum(f.size for c in self._online.values() for f in c.shares)
        return "%d %d %d" % (len(self._online), files, size // (1024 ** 3))

    def _stats_request(self, conn, _text):
        self._send(conn, wire.STATS, self._stats())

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
        shared = holder.find_share(filename) if holder is not None else None
        if shared is None:
            self._send(conn, wire.DOWNLOAD_UNAVAILABLE, '%s "%s"' % (nick, filename))
            return
        if holder.data_port == 0:
            if conn.data_port == 0:
                self._both_firewalled(conn, holder, shared)
            else:
                # Port 0 tells the downloader to ask for a push (500).
                self._send(conn, wire.DOWNLOAD_ACK, self._download_ack(holder, shared))
            return
        self._pending[(holder.nick, conn.nick, filename)] = "download"
        self._send(holder, wire.UPLOAD_REQUEST, self._upload_request(conn, filename))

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
            self._send(conn, wire.DOWNLOAD_UNAVAILABLE, '%s "%s"' % (nick, filename))
            return
        if conn.data_port == 0:
            self._both_firewalled(conn, holder, shared)
            return
        self._pending[(holder.nick, conn.nick, filename)] = "push"
        self._send(holder, wire.UPLOAD_REQUEST, self._upload_request(conn, filename))

    def _both_firewalled(self, conn, holder, shared):
        # The public descriptions of 204 and 500 leave this case out; a real
        # index server was seen to answer with the word firewallerror where
        # the 204's digest goes (the rest of the 204 as usual). Servers that
        # say it in a 404 text instead are played by firewall_error="text".
        if self.firewall_error == "text":
            self._send(conn, wire.SERVER_MESSAGE,
                       "Both you and %s are firewalled; no transfer is possible" % holder.nick)
        else:
            self._send(conn, wire.DOWNLOAD_ACK,
                       self._download_ack(holder, shared, md5="firewallerror"))

    @staticmethod
    def _upload_request(requester, filename):
        """607: the downloader's name, the file, the downloader's link speed."""
        return '%s "%s" %d' % (requester.nick, filename, requester.link_speed)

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

    def _upload_limit(self, conn, text):
        """619 from a holder whose upload slots are full: the downloader gets 620."""
        fields = wire.split_fields(text)
        # A holder that keeps a queue adds both its place and its wait (0 for
        # one it does not say); they go on to the downloader.
        if fields is None or len(fields) < 2 or len(fields) == 4 or len(fields) > 5:
            self._send(conn, wire.SERVER_MESSAGE, "parameters are unparsable")
            return
        requester_nick, filename = fields[0], fields[1]
        slots = wire.atoi(fields[2]) if len(fields) >= 3 else 0
        said = "".join(" %d" % wire.atoi(f) for f in fields[3:])
        self._pending.pop((conn.nick, requester_nick, filename), None)
        requester = self._online.get(requester_nick)
        if requester is None:
            return
        shared = conn.find_share(filename)
        self._send(requester, wire.QUEUE_FULL, '%s "%s" %d %d%s' % (
            conn.nick, filename, shared.size if shared else 0, slots, said))

    # ---- people -----------------------------------------------------------

    def _private_message(self, conn, text):
        nick, _, message = text.partition(" ")
        if not nick:
            self._send(conn, wire.SERVER_MESSAGE, "parameters are unparsable")
            return
        recipient = self._online.get(nick)
        if recipient is None:
            self._send(conn, wire.SERVER_MESSAGE, "%s is not online" % nick)
            return
        self._send(recipient, wire.PRIVATE_MESSAGE, "%s %s" % (conn.nick, message))

    def _watchers_of(self, nick):
        return [c for c in self._online.values() if nick in c.hotlist and c.nick != nick]

    def _hotlist_add(self, conn, text):
        nick = text.strip(" ")
        if not nick_is_valid(nick):
            self._send(conn, wire.HOTLIST_ERROR, text)
            return
        if nick not in conn.hotlist:
            conn.hotlist.append(nick)
        self._send(conn, wire.HOTLIST_ACK, nick)
        watched = self._online.get(nick)
        if watched is not None and watched is not conn:
            self._send(conn, wire.USER_SIGNON, "%s %d" % (nick, watched.link_speed))

    def _hotlist_remove(self, conn, text):
        nick = text.strip(" ")
        if nick in conn.hotlist:
            conn.hotlist.remove(nick)

    def _browse(self, conn, text):
        nick = text.strip(" ")
        target = self._online.get(nick)
        if target is None:
            self._send(conn, wire.USER_SIGNOFF, nick)
            return
        for shared in target.shares:
            self._send(conn, wire.BROWSE_ENTRY, '%s "%s" %s %d %d %d %d' % (
                nick, shared.name, shared.md5, shared.size, shared.bitrate, shared.freq,
                shared.length))
        self._send(conn, wire.BROWSE_END, "%s %d" % (nick, target.address_number))

    def _whois(self, conn, text):
        nick = text.strip(" ")
        target = self._online.get(nick)
        if target is None:
            self._send(conn, wire.SERVER_MESSAGE, "%s is not online" % nick)
            return
        self._send(conn, wire.WHOIS_REPLY, '%s "User" %d "%s" "Active" %d %d %d %d "%s"' % (
            nick, int(time.monotonic() - target.logged_in_at), " ".join(target.channels),
            len(target.shares), target.transfers_running(wire.DOWNLOAD_START, wire.DOWNLOAD_END),
            target.transfers_running(wire.UPLOAD_START, wire.UPLOAD_END), target.link_speed,
            target.client))

    # ---- channels ---------------------------------------------------------

    def _channel_list(self, conn, _text):
        for channel in self._channels.values():
            self._send(conn, wire.CHANNEL_ENTRY, "%s %d %s" % (
                channel.name, len(channel.members), channel.topic))
        self._send(conn, wire.CHANNEL_LIST)

    def _join(self, conn, text):
        fields = wire.split_fields(text)
        if not fields or len(fields) != 1 or not fields[0] or '"' in text:
            self._send(conn, wire.SERVER_MESSAGE, "invalid channel name")
            return
        name = fields[0]
        if name in conn.channels:
            self._send(conn, wire.SERVER_MESSAGE, "you are already on %s" % name)
            return
        channel = self._channels.get(name)
        if channel is None:
            channel = self._channels[name] = Channel(name)
        for member in channel.members:
            self._send(member, wire.USER_JOINED, conn.member_text(name))
        channel.members.append(conn)
        conn.channels.append(name)
        self._send(conn, wire.JOIN_ACK, name)
        for member in channel.members:
            self._send(conn, wire.CHANNEL_MEMBER, member.member_text(name))
        self._send(conn, wire.CHANNEL_MEMBERS_END, name)
        if channel.topic:
            self._send(conn, wire.CHANNEL_TOPIC, "%s %s" % (name, channel.topic))

    def _part(self, conn, text):
        name = text.strip(" ")
        if name not in conn.channels:
            self._send(conn, wire.SERVER_MESSAGE, "you are not on channel %s" % name)
            return
        self._leave_channel(conn, name)

    def _leave_channel(self, conn, name):
        conn.channels.remove(name)
        channel = self._channels[name]
        channel.members.remove(conn)
        for member in channel.members:
            self._send(member, wire.USER_PARTED, conn.member_text(name))
        if not channel.members and not channel.permanent:
            del self._channels[name]

    def _public(self, conn, text):
        name, _, message = text.partition(" ")
        if name not in conn.channels:
            self._send(conn, wire.SERVER_MESSAGE, "you are not on channel %s" % name)
            return
        line = "%s %s %s" % (name, conn.nick, message)
        for member in self._channels[name].members:
            if member is not conn or self.echo_public:
                self._send(member, wire.PUBLIC_MESSAGE, line)
