"""network.py and peer.py as other programs start them: ready lines, frame log, stopping."""

import json
import os
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from netclient import TIMEOUT, Client  # noqa: E402

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "testnet")


class CommandLineTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.frame_log = os.path.join(self.folder.name, "frames.log")
        self.network = self.start("network.py", "--frame-log", self.frame_log)
        self.ports = json.loads(self.network.stdout.readline())

    def start(self, script, *args):
        process = subprocess.Popen([sys.executable, os.path.join(TOOLS, script)] + list(args),
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

        def stop():
            if process.poll() is None:
                process.kill()
            process.wait()
            process.stdin.close()
            process.stdout.close()
        self.addCleanup(stop)
        return process

    def start_peer(self, nick, *args):
        share = os.path.join(self.folder.name, nick)
        return self.start("peer.py", "--server", "127.0.0.1:%d" % self.ports["index_port"],
                          "--nick", nick, "--share", share, *args)

    def test_ready_lines_directory_reply_and_frame_log(self):
        self.assertEqual(sorted(self.ports), ["directory_port", "index_port"])
        directory = Client(self.ports["directory_port"])
        reply = b""
        while True:
            chunk = directory.sock.recv(100)
            if not chunk:
                break
            reply += chunk
        directory.close()
        self.assertEqual(reply, b"127.0.0.1:%d\n" % self.ports["index_port"])

        peer = self.start_peer("alice", "--generate", "2", "--link-speed", "9")
        ready = json.loads(peer.stdout.readline())
        self.assertEqual(ready["nick"], "alice")
        self.assertGreater(ready["data_port"], 0)
        self.assertEqual(ready["files"], ["C:\\Music\\Demo Band - First Song.mp3",
                                          "C:\\Music\\Demo Band - Second Song.mp3"])
        self.assertEqual(sorted(os.listdir(os.path.join(self.folder.name, "alice"))),
                         ["Demo Band - First Song.mp3", "Demo Band - Second Song.mp3"])
        with open(self.frame_log) as log:
            frames = [json.loads(line) for line in log]
        self.assertEqual([(f["nick"], f["type"]) for f in frames],
                         [("alice", 2), ("alice", 100), ("alice", 100), ("alice", 7)])
        self.assertEqual(frames[0]["payload"],
                         'alice testpass %d "quaver-testnet 1.0" 9' % ready["data_port"])
        self.assertTrue(frames[1]["payload"].startswith('"C:\\Music\\Demo Band - First Song.mp3" '))

        peer.stdin.write(json.dumps({"cmd": "send", "type": 9999, "payload": "x"}) + "\n")
        peer.stdin.flush()
        self.assertEqual(json.loads(peer.stdout.readline()), {"ok": True})
        peer.stdin.close()
        self.assertEqual(peer.wait(TIMEOUT), 0)

    def test_firewalled_peer_and_refused_login(self):
        peer = self.start_peer("bob", "--data-port", "0", "--generate", "1")
        self.assertEqual(json.loads(peer.stdout.readline())["data_port"], 0)
        twin = self.start_peer("bob")
        self.assertEqual(twin.stdout.readline(), "")
        self.assertEqual(twin.wait(TIMEOUT), 1)
        peer.send_signal(signal.SIGTERM)
        self.assertEqual(peer.wait(TIMEOUT), 0)

    def command(self, request):
        self.network.stdin.write(json.dumps(request) + "\n")
        self.network.stdin.flush()
        return json.loads(self.network.stdout.readline())

    def test_commands_about_the_index_server(self):
        me = Client(self.ports["index_port"])
        self.addCleanup(me.close)
        me.login("me")
        me.send(218)
        me.send(219)
        me.send(218)
        self.assertEqual(me.barrier(), (8, ""))
        self.assertEqual(self.command({"cmd": "counts", "nick": "me"}),
                         {"218": 2, "219": 1, "220": 0, "221": 0})
        self.assertEqual(self.command({"cmd": "users"}), {"users": ["me"]})
        self.assertEqual(self.command({"cmd": "inject", "nick": "me", "type": 204,
                                       "payload": "caf\u00e9"}), {"ok": True})
        self.assertEqual(me.receive(), (204, "caf\xe9"))
        self.assertEqual(self.command({"cmd": "inject", "nick": "nobody", "type": 204}), {"ok": False})
        me.send(400, "Lobby")
        while me.receive()[0] != 410:
            pass
        self.assertEqual(self.command({"cmd": "part", "nick": "me", "channel": "Lobby"}), {"ok": True})
        self.assertEqual(me.receive(), (401, "Lobby"))
        self.assertIn("error", self.command({"cmd": "nonsense"}))
        self.assertIn("error", self.command({"cmd": "counts"}))
        self.network.stdin.write("not json\n")
        self.network.stdin.flush()
        self.assertIn("error", json.loads(self.network.stdout.readline()))

    def test_the_index_server_drops_refuses_and_stays_silent_on_command(self):
        me = Client(self.ports["index_port"])
        self.addCleanup(me.close)
        me.login("me")
        self.assertEqual(self.command({"cmd": "drop", "nick": "me"}), {"ok": True})
        self.assertIsNone(me.receive())
        self.assertEqual(self.command({"cmd": "drop", "nick": "me"}), {"ok": False})

        # While not listening the port refuses; then it takes logins again.
        self.assertEqual(self.command({"cmd": "listen", "on": False}), {"ok": True})
        with self.assertRaises(ConnectionRefusedError):
            Client(self.ports["index_port"])
        self.assertEqual(self.command({"cmd": "listen", "on": True}), {"ok": True})
        again = Client(self.ports["index_port"])
        self.addCleanup(again.close)
        again.login("me")

        # A silent server takes the connection and never answers the login.
        self.assertEqual(self.command({"cmd": "silent", "on": True}), {"ok": True})
        quiet = Client(self.ports["index_port"])
        self.addCleanup(quiet.close)
        quiet.sock.settimeout(0.5)
        quiet.send(2, 'you pw 0 "c" 0')
        with self.assertRaises(TimeoutError):
            quiet.sock.recv(1)
        self.assertEqual(self.command({"cmd": "silent", "on": False}), {"ok": True})
        self.assertEqual(again.barrier(), (8, ""))

    def test_server_options(self):
        network = self.start("network.py", "--channel", "Jazz:Only jazz here", "--channel", "Bare",
                             "--firewall-error", "text")
        ports = json.loads(network.stdout.readline())
        me = Client(ports["index_port"])
        self.addCleanup(me.close)
        me.login("me")
        me.send(617)
        self.assertEqual([me.receive() for _ in range(3)],
                         [(618, "Jazz 0 Only jazz here"), (618, "Bare 0 "), (617, "")])
        holder = Client(ports["index_port"])
        self.addCleanup(holder.close)
        holder.login("holder")
        holder.share("C:\\a\\b.mp3")
        self.assertEqual(holder.barrier(), (8, ""))
        me.send(203, 'holder "C:\\a\\b.mp3"')
        self.assertEqual(me.receive(), (404, "Both you and holder are firewalled; no transfer is possible"))

    def test_network_stops_when_its_input_closes_and_takes_its_peers_along(self):
        peer = self.start_peer("carol")
        json.loads(peer.stdout.readline())
        self.network.stdin.close()
        self.assertEqual(self.network.wait(TIMEOUT), 0)
        self.assertEqual(peer.wait(TIMEOUT), 0)


if __name__ == "__main__":
    unittest.main()
