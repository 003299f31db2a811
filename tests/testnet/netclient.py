"""A raw protocol client for the test network's own tests."""

import os
import socket
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tools", "testnet"))

import wire  # noqa: E402

TIMEOUT = 10.0
LOOPBACK = 16777343  # 127.0.0.1 as the servers number it


class Client:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT)
        self.buffer = bytearray()

    def close(self):
        self.sock.close()

    def send(self, msg_type, payload=""):
        self.sock.sendall(wire.frame(msg_type, payload))

    def send_raw(self, data):
        self.sock.sendall(data)

    def receive(self):
        """The next frame as (type, payload text), or None when the server closed."""
        try:
            return wire.read_frame(self.sock, self.buffer)
        except ConnectionResetError:
            return None

    def login(self, nick, password="pw", port=0, speed=3, msg_type=wire.LOGIN):
        """Logs in and reads the acknowledgement through the statistics line."""
        text = '%s %s %d "test client" %d' % (nick, password, port, speed)
        if msg_type == wire.NEW_USER:
            text += " %s@example.invalid" % nick
        self.send(msg_type, text)
        replies = []
        while True:
            reply = self.receive()
            if reply is None:
                raise AssertionError("login of %s refused: %r" % (nick, replies))
            replies.append(reply)
            if reply[0] == wire.STATS:
                return replies

    def share(self, name, md5="0123456789abcdef0123456789abcdef", size=1000000, bitrate=128,
              freq=44100, seconds=62):
        self.send(wire.SHARE, '"%s" %s %d %d %d %d' % (name, md5, size, bitrate, freq, seconds))

    def barrier(self):
        """Makes sure every reply before it has arrived: the next frame must answer it."""
        self.send(wire.NICK_CHECK, "barrier-check")
        return self.receive()
