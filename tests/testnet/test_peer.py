"""Scripted peers and generated MP3 files, checked over real connections."""

import hashlib
import os
import re
import socket
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from netclient import LOOPBACK, TIMEOUT, Client  # noqa: E402
import mp3gen  # noqa: E402
import wire  # noqa: E402
from index_server import IndexServer  # noqa: E402
from peer import Peer  # noqa: E402

FIRST = "C:\\Music\\Demo Band - First Song.mp3"


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def read_all(sock):
    data = b""
    while True:
        chunk = sock.recv(65536)
        if not chunk:
            return data
        data += chunk


class Mp3GeneratorTest(unittest.TestCase):
    def test_files_are_chains_of_valid_frames_with_distinct_contents(self):
        with tempfile.TemporaryDirectory() as folder:
            paths = mp3gen.generate(folder, 6, seed="x", frames=20)
            self.assertEqual(os.path.basename(paths[0]), "Demo Band - First Song.mp3")
            digests = set()
            formats = set()
            for i, path in enumerate(paths):
                data = read_file(path)
                digests.add(hashlib.md5(data).hexdigest())
                offset = 0
                frames = 0
                while offset < len(data):
                    header = mp3gen.parse_header(data[offset:offset + 4])
                    self.assertIsNotNone(header, "frame %d of %s" % (frames, path))
                    formats.add(header)
                    offset += mp3gen.frame_length(*header)
                    frames += 1
                self.assertEqual(offset, len(data))
                self.assertEqual(frames, 20 + i)
            self.assertEqual(len(digests), 6)
            self.assertGreater(len(formats), 3)

    def test_id3_tag_comes_before_the_first_frame(self):
        data = mp3gen.mp3_bytes("tagged", frames=3, id3=True)
        self.assertEqual(data[:3], b"ID3")
        size = (data[6] << 21) | (data[7] << 14) | (data[8] << 7) | data[9]
        self.assertEqual(mp3gen.parse_header(data[10 + size:]), (128, 44100))

    def test_other_seeds_give_other_contents(self):
        self.assertNotEqual(mp3gen.mp3_bytes("a", 2), mp3gen.mp3_bytes("b", 2))


class PeerTest(unittest.TestCase):
    def setUp(self):
        self.server = IndexServer()
        self.server.start()
        self.addCleanup(self.server.stop)
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def peer(self, nick, count=2, **options):
        share = os.path.join(self.folder.name, nick)
        mp3gen.generate(share, count, seed=nick, frames=50)
        peer = Peer(("127.0.0.1", self.server.port), nick, share_dir=share, **options)
        info = peer.start()
        self.addCleanup(peer.stop)
        return peer, info

    def client(self, nick, port=0):
        client = Client(self.server.port)
        self.addCleanup(client.close)
        client.login(nick, port=port)
        return client

    def data_connection(self, port):
        sock = socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT)
        self.addCleanup(sock.close)
        return sock

    def test_announced_names_are_found_by_a_search(self):
        _, info = self.peer("alice", count=3)
        self.assertEqual(info["files"][0], FIRST)
        _, unix = self.peer("bob", count=1, name_prefix="Music/")
        self.assertEqual(unix["files"], ["Music/Demo Band - First Song.mp3"])
        me = self.client("me")
        me.send(200, 'FILENAME CONTAINS "Demo Band" MAX_RESULTS 100')
        lines = []
        while True:
            reply = me.receive()
            if reply[0] == 202:
                break
            lines.append(reply[1])
        names = [re.match(r'"([^"]*)"', line).group(1) for line in lines]
        self.assertEqual(names, info["files"][:2] + unix["files"])
        md5, size, bitrate, freq, seconds = lines[0][len(FIRST) + 3:].split(" ")[:5]
        path = os.path.join(self.folder.name, "alice", "Demo Band - First Song.mp3")
        self.assertEqual(int(size), os.path.getsize(path))
        self.assertEqual((int(bitrate), int(freq)), (128, 44100))
        # As the program announces its own files: the bytes after the first
        # frame header (generated files begin with one).
        data = read_file(path)
        self.assertEqual(data[0], 0xFF)
        self.assertEqual(md5, hashlib.md5(data[4:4 + 299008]).hexdigest())
        self.assertEqual(int(seconds), os.path.getsize(path) // (128 * 125))

    def test_download_request_is_accepted_and_the_file_served_from_an_offset(self):
        alice, info = self.peer("alice")
        me = self.client("me")
        me.send(203, 'alice "%s"' % FIRST)
        self.assertEqual(me.receive()[0:1], (204,))
        sock = self.data_connection(info["data_port"])
        self.assertEqual(sock.recv(1), b"1")
        sock.sendall(b"GET")
        sock.sendall(wire.encode('me "%s" 100' % FIRST))
        data = read_file(alice.files[FIRST])
        self.assertEqual(read_all(sock), str(len(data)).encode() + data[100:])
        self.assertEqual(alice.uploads[0]["nick"], "me")
        self.assertTrue(alice.uploads[0]["complete"])

    def test_names_are_announced_and_served_as_their_bytes(self):
        share = os.path.join(self.folder.name, "utf8")
        os.makedirs(os.path.join(share, "Caf\u00e9"))
        with open(os.path.join(share, "Caf\u00e9", "Cr\u00e8me \u2013 Br\u00fbl\u00e9e.mp3"), "wb") as f:
            f.write(mp3gen.mp3_bytes("utf8", 3))
        peer = Peer(("127.0.0.1", self.server.port), "utf8", share_dir=share)
        info = peer.start()
        self.addCleanup(peer.stop)
        raw = "C:\\Music\\Caf\u00e9\\Cr\u00e8me \u2013 Br\u00fbl\u00e9e.mp3".encode("utf-8")
        self.assertEqual(wire.encode(info["files"][0]), raw)
        sock = self.data_connection(info["data_port"])
        self.assertEqual(sock.recv(1), b"1")
        sock.sendall(b'GETme "' + raw + b'" 0')
        self.assertEqual(read_all(sock), b"%d" % (3 * 417) + mp3gen.mp3_bytes("utf8", 3))

    def test_request_for_a_file_not_shared(self):
        _, info = self.peer("alice")
        sock = self.data_connection(info["data_port"])
        self.assertEqual(sock.recv(1), b"1")
        sock.sendall(b'GETme "C:\\Music\\Nothing.mp3" 0')
        self.assertEqual(read_all(sock), b"FILE NOT SHARED")

    def test_misbehaving_uploads(self):
        rows = [
            ("close-mid", lambda size, data: str(size).encode() + data[:size // 2]),
            ("garbage", lambda size, data: b"garbage!\xff\xfe not a size"),
        ]
        for misbehave, expected in rows:
            with self.subTest(misbehave):
                peer, info = self.peer("m-" + misbehave, misbehave=misbehave)
                data = read_file(peer.files[FIRST])
                sock = self.data_connection(info["data_port"])
                self.assertEqual(sock.recv(1), b"1")
                sock.sendall(b"GET")
                sock.sendall(wire.encode('me "%s" 0' % FIRST))
                self.assertEqual(read_all(sock), expected(len(data), data))

    def test_refusing_peer_closes_without_a_greeting(self):
        _, info = self.peer("refuser", misbehave="refuse")
        self.assertEqual(read_all(self.data_connection(info["data_port"])), b"")

    def test_stalling_peer_stops_halfway_and_keeps_the_connection(self):
        peer, info = self.peer("staller", misbehave="stall")
        data = read_file(peer.files[FIRST])
        sock = self.data_connection(info["data_port"])
        sock.recv(1)
        sock.sendall(wire.encode('GETme "%s" 0' % FIRST))
        expected = str(len(data)).encode() + data[:len(data) // 2]
        received = b""
        while len(received) < len(expected):
            received += sock.recv(65536)
        self.assertEqual(received, expected)
        self.assertFalse(peer.uploads[0]["complete"])
        peer.stop()
        self.assertEqual(read_all(sock), b"")

    def test_firewalled_peer_pushes_with_send(self):
        holder, info = self.peer("holder", data_port=0)
        self.assertEqual(info["data_port"], 0)
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        listener.settimeout(TIMEOUT)
        self.addCleanup(listener.close)
        me = self.client("me", port=listener.getsockname()[1])
        me.send(500, 'holder "%s"' % FIRST)
        sock, _ = listener.accept()
        self.addCleanup(sock.close)
        sock.sendall(b"\n")
        data = read_file(holder.files[FIRST])
        request = wire.encode('SENDholder "%s" %d' % (FIRST, len(data)))
        received = b""
        while len(received) < len(request):
            received += sock.recv(len(request) - len(received))
        self.assertEqual(received, request)
        sock.sendall(b"0")
        self.assertEqual(read_all(sock), data)

    def test_fetch_by_get_and_by_push(self):
        open_holder, open_info = self.peer("openholder")
        hidden_holder, hidden_info = self.peer("hidden", data_port=0)
        fetcher, _ = self.peer("fetcher", count=0)
        for holder, info in ((open_holder, open_info), (hidden_holder, hidden_info)):
            with self.subTest(holder.nick):
                dest = tempfile.mkdtemp(dir=self.folder.name)
                answer = fetcher.fetch(holder.nick, info["files"][1], dest)
                self.assertTrue(answer["ok"], answer)
                self.assertEqual(read_file(answer["path"]),
                                 read_file(holder.files[info["files"][1]]))

    def get(self, port, offset=0, name=FIRST):
        sock = self.data_connection(port)
        self.assertEqual(sock.recv(1), b"1")
        sock.sendall(b"GET")
        sock.sendall(wire.encode('me "%s" %d' % (name, offset)))
        return sock

    def test_stall_once_then_serve_from_the_offset_reached(self):
        peer, info = self.peer("staller", misbehave="stall-once")
        data = read_file(peer.files[FIRST])
        half = len(data) // 2
        sock = self.get(info["data_port"])
        expected = str(len(data)).encode() + data[:half]
        received = b""
        while len(received) < len(expected):
            received += sock.recv(65536)
        self.assertEqual(received, expected)
        self.assertEqual(peer.release(), 1)
        self.assertEqual(read_all(sock), b"")
        self.assertEqual(read_all(self.get(info["data_port"], half)), str(len(data)).encode() + data[half:])
        self.assertEqual([(u["offset"], u["complete"]) for u in peer.uploads], [(0, False), (half, True)])

    def test_stall_ends_after_its_seconds(self):
        peer, info = self.peer("staller", misbehave="stall", stall_seconds=0.2)
        data = read_file(peer.files[FIRST])
        self.assertEqual(read_all(self.get(info["data_port"])), str(len(data)).encode() + data[:len(data) // 2])

    def test_fetch_resumes_from_an_offset(self):
        open_holder, open_info = self.peer("openholder")
        hidden_holder, hidden_info = self.peer("hidden", data_port=0)
        fetcher, _ = self.peer("fetcher", count=0)
        for holder, info in ((open_holder, open_info), (hidden_holder, hidden_info)):
            with self.subTest(holder.nick):
                name = info["files"][1]
                data = read_file(holder.files[name])
                dest = tempfile.mkdtemp(dir=self.folder.name)
                path = os.path.join(dest, "Demo Band - Second Song.mp3")
                with open(path, "wb") as f:
                    f.write(data[:1000] + b"tail that the resume cuts off")
                answer = fetcher.fetch(holder.nick, name, dest, offset=1000)
                self.assertTrue(answer["ok"], answer)
                self.assertEqual((answer["size"], answer["received"]), (len(data), len(data) - 1000))
                self.assertEqual(read_file(path), data)
                self.assertEqual(holder.uploads[-1]["offset"], 1000)

    def test_downloader_answers_a_send_as_told(self):
        downloader, info = self.peer("downloader", count=0)
        data = mp3gen.mp3_bytes("pushed", 10)
        name = "C:\\Shared\\Pushed Song.mp3"
        rows = [
            ("offset", 0, b"0", data),
            ("offset", 1234, b"1234", data[1234:]),
            ("invalid", 0, b"INVALID REQUEST", None),
            ("silent", 0, b"", None),
        ]
        for reply, offset, answer, body in rows:
            with self.subTest(reply=reply, offset=offset):
                dest = tempfile.mkdtemp(dir=self.folder.name)
                downloader.expect_push("quaver", name, os.path.join(dest, "Pushed Song.mp3"), offset, reply)
                sock = self.data_connection(info["data_port"])
                self.assertEqual(sock.recv(1), b"1")
                sock.sendall(b"SEND")
                sock.sendall(wire.encode('quaver "%s" %d' % (name, len(data))))
                got = b""
                while len(got) < len(answer):
                    got += sock.recv(len(answer) - len(got))
                self.assertEqual(got, answer)
                if body is not None:
                    sock.sendall(body)
                    result = downloader.push_result(name)
                    self.assertTrue(result["ok"], result)
                    self.assertEqual(result["received"], len(body))
                    with open(result["path"], "rb") as f:
                        self.assertEqual(f.read()[offset:], body)
                    sock.close()
                elif reply == "invalid":
                    self.assertEqual(read_all(sock), b"")
                    self.assertFalse(downloader.push_result(name)["ok"])
                else:
                    result = downloader.push_result(name)
                    self.assertEqual((result["ok"], result["size"]), (False, len(data)))
                    self.assertEqual(downloader.release(), 1)
                    self.assertEqual(read_all(sock), b"")

    def test_downloader_ignores_a_send_it_does_not_expect(self):
        _, info = self.peer("downloader", count=0)
        sock = self.data_connection(info["data_port"])
        self.assertEqual(sock.recv(1), b"1")
        sock.sendall(wire.encode('SENDstranger "C:\\x.mp3" 100'))
        self.assertEqual(read_all(sock), b"")

    def test_holder_that_refuses_a_push_reply(self):
        hidden, info = self.peer("hidden", data_port=0)
        fetcher, _ = self.peer("fetcher", count=0)
        answer = fetcher.fetch("hidden", info["files"][0], self.folder.name, reply="invalid")
        self.assertFalse(answer["ok"])
        self.assertEqual(answer["size"], os.path.getsize(hidden.files[info["files"][0]]))
        self.assertEqual(hidden.uploads, [])

    def test_full_upload_slots_answer_619(self):
        for port in (-1, 0):
            with self.subTest(data_port=port):
                nick = "busy%d" % (port + 1)
                _, info = self.peer(nick, data_port=port, upload_limit=0)
                fetcher, _ = self.peer("fetcher%d" % (port + 1), count=0)
                answer = fetcher.fetch(nick, info["files"][0], self.folder.name, via="auto" if port else "push")
                size = os.path.getsize(os.path.join(self.folder.name, nick, "Demo Band - First Song.mp3"))
                self.assertFalse(answer["ok"])
                self.assertEqual(answer["queue_full"], '%s "%s" %d 0' % (nick, info["files"][0], size))

    def test_upload_slots_free_again_when_an_upload_ends(self):
        holder, info = self.peer("holder", misbehave="stall-once", upload_limit=1)
        fetcher, _ = self.peer("fetcher", count=0)
        stalled = self.get(info["data_port"])
        self.assertTrue(stalled.recv(1))  # the size reply has begun: the slot is taken
        answer = fetcher.fetch("holder", FIRST, self.folder.name)
        self.assertTrue(answer["queue_full"].endswith(" 1"), answer)
        holder.release()
        read_all(stalled)
        self.assertTrue(fetcher.fetch("holder", FIRST, self.folder.name)["ok"])

    def test_peer_waits_in_its_channels(self):
        self.peer("alice", count=1, channels=["Lobby", "Demo"])
        me = self.client("me")
        me.send(400, "Demo")
        self.assertEqual([me.receive() for _ in range(4)],
                         [(405, "Demo"), (408, "Demo alice 1 7"), (408, "Demo me 0 3"), (409, "Demo")])

    def test_received_messages_of_chosen_types(self):
        alice, _ = self.peer("alice", count=0)
        me = self.client("me")
        me.send(205, "alice hello alice")
        me.send(205, "alice second")
        me.send(211, "nobody")
        messages = alice.received([205], count=2)
        self.assertEqual(messages, [{"type": 205, "payload": "me hello alice"},
                                    {"type": 205, "payload": "me second"}])
        self.assertEqual(alice.received([205]), [])
        alice.command({"cmd": "send", "type": 211, "payload": "me"})
        self.assertEqual(alice.received([213], count=1), [{"type": 213, "payload": "me %d" % LOOPBACK}])

    def test_holder_goes_offline_and_comes_back(self):
        holder, info = self.peer("holder", count=1)
        fetcher, _ = self.peer("fetcher", count=0)
        port = info["data_port"]
        self.assertEqual(holder.command({"cmd": "offline"}), {"ok": True})
        self.assertNotIn("holder", self.server.online_users())
        answer = fetcher.fetch("holder", FIRST, self.folder.name)
        self.assertIn("206", answer["error"])
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT).close()
        results, _ = fetcher.search('FILENAME CONTAINS "First" MAX_RESULTS 10')
        self.assertEqual(results, [], "the server forgot the files")

        back = holder.command({"cmd": "online"})
        self.assertEqual(back["data_port"], port, "the same data port")
        self.assertEqual(back["files"], [FIRST])
        results, _ = fetcher.search('FILENAME CONTAINS "First" MAX_RESULTS 10')
        self.assertEqual(len(results), 1)
        self.assertTrue(fetcher.fetch("holder", FIRST, self.folder.name)["ok"])
        self.assertFalse(holder.ended.is_set())

    def test_holder_with_a_full_queue_answers_620_with_its_place_and_wait(self):
        holder, info = self.peer("holder", count=1)
        fetcher, _ = self.peer("fetcher", count=0)
        size = os.path.getsize(holder.files[FIRST])
        cases = [({"count": 1, "place": 3, "wait": 45}, " 0 3 45"),
                 ({"count": 1, "place": 2}, " 0 2 0"),
                 ({"count": 1}, " 0 0 0")]
        for queue, tail in cases:
            with self.subTest(queue=queue):
                holder.command(dict(queue, cmd="queue"))
                answer = fetcher.fetch("holder", FIRST, self.folder.name)
                self.assertEqual(answer["queue_full"], 'holder "%s" %d%s' % (FIRST, size, tail))
        self.assertTrue(fetcher.fetch("holder", FIRST, self.folder.name)["ok"],
                        "served once the queued answers are spent")

    def test_fetch_reports_an_offline_holder(self):
        fetcher, _ = self.peer("fetcher", count=0)
        answer = fetcher.fetch("nobody", FIRST, self.folder.name)
        self.assertFalse(answer["ok"])
        self.assertIn("206", answer["error"])


if __name__ == "__main__":
    unittest.main()
