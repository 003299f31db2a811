"""Frames and payload fields of the index server protocol.

A frame is a 2-byte little-endian payload length, a 2-byte little-endian
type and the payload bytes. Payloads are 8-bit text; this module handles them
as Python strings decoded as Latin-1, so every byte maps to one character and
back.
"""

import socket
import struct

HEADER = struct.Struct("<HH")

# Message types the test network speaks.
ERROR = 0
LOGIN = 2
LOGIN_ACK = 3
NEW_USER = 6
NICK_CHECK = 7
NICK_FREE = 8
NICK_TAKEN = 9
NICK_INVALID = 10
SHARE = 100
SEARCH = 200
SEARCH_RESULT = 201
SEARCH_END = 202
DOWNLOAD_REQUEST = 203
DOWNLOAD_ACK = 204
PRIVATE_MESSAGE = 205
DOWNLOAD_UNAVAILABLE = 206
HOTLIST_ADD = 207
HOTLIST_INITIAL = 208
USER_SIGNON = 209
USER_SIGNOFF = 210
BROWSE = 211
BROWSE_ENTRY = 212
BROWSE_END = 213
STATS = 214
DOWNLOAD_START = 218
DOWNLOAD_END = 219
UPLOAD_START = 220
UPLOAD_END = 221
HOTLIST_ACK = 301
HOTLIST_ERROR = 302
HOTLIST_REMOVE = 303
JOIN = 400
PART = 401
PUBLIC = 402
PUBLIC_MESSAGE = 403
SERVER_MESSAGE = 404
JOIN_ACK = 405
USER_JOINED = 406
USER_PARTED = 407
CHANNEL_MEMBER = 408
CHANNEL_MEMBERS_END = 409
CHANNEL_TOPIC = 410
PUSH_REQUEST = 500
PUSH_ORDER = 501
WHOIS = 603
WHOIS_REPLY = 604
UPLOAD_REQUEST = 607
UPLOAD_ACCEPT = 608
CHANNEL_LIST = 617
CHANNEL_ENTRY = 618
UPLOAD_LIMIT = 619
QUEUE_FULL = 620
MOTD = 621

MAX_PAYLOAD = 2048


def encode(text):
    """Bytes of a Latin-1 text."""
    return text.encode("latin-1")


def decode(data):
    """Latin-1 text of some bytes."""
    return data.decode("latin-1")


def frame(msg_type, payload=""):
    """One frame; payload is a str (Latin-1) or bytes."""
    data = payload if isinstance(payload, (bytes, bytearray)) else encode(payload)
    return HEADER.pack(len(data), msg_type) + bytes(data)


def split_frames(buffer):
    """Cuts complete frames off the front of a bytearray.

    Returns (frames, oversized): frames is a list of (type, payload bytes);
    oversized is true when the next frame announces a payload longer than
    MAX_PAYLOAD. Consumed bytes are removed from buffer.
    """
    frames = []
    while len(buffer) >= HEADER.size:
        length, msg_type = HEADER.unpack_from(buffer)
        if length > MAX_PAYLOAD:
            return frames, True
        if len(buffer) < HEADER.size + length:
            break
        frames.append((msg_type, bytes(buffer[HEADER.size:HEADER.size + length])))
        del buffer[:HEADER.size + length]
    return frames, False


def split_fields(text):
    """Fields of a payload, or None when a quote is left open.

    Fields are separated by runs of spaces; a field that starts with a double
    quote runs to the next double quote and is returned without the quotes.
    """
    fields = []
    i = 0
    n = len(text)
    while True:
        while i < n and text[i] == " ":
            i += 1
        if i >= n:
            return fields
        if text[i] == '"':
            end = text.find('"', i + 1)
            if end < 0:
                return None
            fields.append(text[i + 1:end])
            i = end + 1
        else:
            end = text.find(" ", i)
            if end < 0:
                end = n
            fields.append(text[i:end])
            i = end


def atoi(text):
    """The C library's atoi: leading blanks, a sign, digits; 0 when none."""
    s = text.lstrip(" \t\n\r\f\v")
    sign = 1
    if s[:1] in ("+", "-"):
        sign = -1 if s[0] == "-" else 1
        s = s[1:]
    digits = 0
    value = 0
    for ch in s:
        if not "0" <= ch <= "9":
            break
        value = value * 10 + (ord(ch) - 48)
        digits += 1
    return sign * value if digits else 0


def address_number(dotted):
    """An IPv4 address as it lies in memory, read as a little-endian number."""
    return struct.unpack("<I", socket.inet_aton(dotted))[0]


def dotted_address(number):
    """The dotted IPv4 text of an address number (inverse of address_number)."""
    return socket.inet_ntoa(struct.pack("<I", number & 0xFFFFFFFF))


def read_frame(sock, buffer):
    """Blocks until one whole frame is in buffer (a bytearray fed from sock).

    Returns (type, payload text) or None when the connection ended first or
    announced an oversized payload.
    """
    while True:
        frames, oversized = split_frames_one(buffer)
        if frames is not None:
            return frames
        if oversized:
            return None
        chunk = sock.recv(65536)
        if not chunk:
            return None
        buffer.extend(chunk)


def split_frames_one(buffer):
    """Like split_frames but cuts at most one frame: ((type, text) | None, oversized)."""
    if len(buffer) < HEADER.size:
        return None, False
    length, msg_type = HEADER.unpack_from(buffer)
    if length > MAX_PAYLOAD:
        return None, True
    if len(buffer) < HEADER.size + length:
        return None, False
    payload = decode(bytes(buffer[HEADER.size:HEADER.size + length]))
    del buffer[:HEADER.size + length]
    return (msg_type, payload), False
