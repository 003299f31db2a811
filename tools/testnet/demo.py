#!/usr/bin/env python3
"""Starts the local test network with two sharing peers, and Quaver pointed at it.

Everything lives in a fresh temporary folder: the generated MP3 files, the
settings directory that Quaver reads (through XDG_CONFIG_HOME), the user's
share and download folders. When Quaver exits, the network stops and the
folder is removed (unless --keep).
"""

import argparse
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import mp3gen  # noqa: E402

USER = "demo_user"
PASSWORD = "demopass"
# (nick, data port option, first song, number of songs): alice accepts
# connections, bob is firewalled and pushes his files instead. Both wait in
# the Lobby channel.
PEERS = (("alice", None, 0, 4), ("bob", "0", 4, 4))
CHANNEL = "Lobby"
FRAMES = 2500  # about a minute of audio, 1-4 MB per file


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def settings_text(directory_port, data_port, share_dir, download_dir):
    lines = [
        "USER=" + USER,
        "PASSWORD=" + PASSWORD,
        "PORT=%d" % data_port,
        "CONNECTION=7",
        "EMAIL=demo@example.invalid",
        "SHAREDIR=" + share_dir,
        "DLPATH=" + download_dir,
        "SERVER=127.0.0.1:%d" % directory_port,
        ".",
    ]
    return "\n".join(lines)  # no line feed after the final "."


class Launcher:
    def __init__(self):
        self.processes = []

    def start(self, args, **options):
        process = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   text=True, **options)
        self.processes.append(process)
        return process

    def ready_line(self, process, what):
        line = process.stdout.readline()
        if not line:
            raise RuntimeError("%s did not start (exit status %s)" % (what, process.wait()))
        return json.loads(line)

    def stop_all(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                try:
                    process.stdin.close()
                except OSError:
                    pass
                process.send_signal(signal.SIGTERM)
        for process in reversed(self.processes):
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quaver", default="./build/quaver", help="the Quaver program")
    parser.add_argument("--no-quaver", action="store_true",
                        help="start only the network and peers; stop with Ctrl-C")
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder")
    args = parser.parse_args(argv)

    quaver = os.path.abspath(args.quaver)
    if not args.no_quaver and not os.access(quaver, os.X_OK):
        sys.stderr.write(
            "demo: Quaver is not built: %s does not exist or is not executable.\n"
            "      Build it first (make build, or make run), or pass --quaver PATH;\n"
            "      --no-quaver starts only the test network.\n" % args.quaver)
        return 1

    root = tempfile.mkdtemp(prefix="quaver-demo-")
    config = os.path.join(root, "config")
    share = os.path.join(root, "my-share")
    downloads = os.path.join(root, "downloads")
    for folder in (config, share, downloads):
        os.makedirs(folder)
    mp3gen.generate(share, 1, seed="demo", frames=FRAMES, first=len(mp3gen.SONGS) - 1)

    launcher = Launcher()
    status = 0
    try:
        network = launcher.start([sys.executable, os.path.join(HERE, "network.py"),
                                  "--frame-log", os.path.join(root, "frames.log")])
        ports = launcher.ready_line(network, "the test network")
        peers = []
        for nick, data_port, first, count in PEERS:
            folder = os.path.join(root, nick)
            mp3gen.generate(folder, count, seed=nick, frames=FRAMES, first=first)
            command = [sys.executable, os.path.join(HERE, "peer.py"),
                       "--server", "127.0.0.1:%d" % ports["index_port"],
                       "--nick", nick, "--share", folder, "--join", CHANNEL]
            if data_port is not None:
                command += ["--data-port", data_port]
            peers.append(launcher.ready_line(launcher.start(command), "peer " + nick))

        with open(os.path.join(config, "Quaver.prefs"), "w", encoding="latin-1") as f:
            f.write(settings_text(ports["directory_port"], free_port(), share, downloads))

        print("Quaver demo network (all on 127.0.0.1), files in %s" % root)
        print("  directory server port %d, index server port %d"
              % (ports["directory_port"], ports["index_port"]))
        for info in peers:
            how = "serves downloads on port %d" % info["data_port"] if info["data_port"] \
                else "is firewalled and pushes its files"
            print("  peer %s %s, sharing:" % (info["nick"], how))
            for name in info["files"]:
                print("      " + name)
        print("  alice and bob wait in the channel %s" % CHANNEL)
        print("  you are %s; downloads go to %s" % (USER, downloads))
        print("Try: Server > Connect, then MP3's > Find, type Demo Band, Find, select a row, Get.")
        sys.stdout.flush()

        if args.no_quaver:
            print("Settings directory: %s (start Quaver with XDG_CONFIG_HOME set to it)." % config)
            print("Press Ctrl-C to stop.")
            sys.stdout.flush()
            stop_signals = {signal.SIGINT, signal.SIGTERM}
            signal.pthread_sigmask(signal.SIG_BLOCK, stop_signals)
            signal.sigwait(stop_signals)
        else:
            env = dict(os.environ, XDG_CONFIG_HOME=config)
            app = subprocess.Popen([quaver], env=env)
            try:
                status = app.wait()
            except KeyboardInterrupt:
                app.terminate()
                status = app.wait()
    except (RuntimeError, OSError, ValueError) as error:
        sys.stderr.write("demo: %s\n" % error)
        status = 1
    except KeyboardInterrupt:
        pass
    finally:
        launcher.stop_all()
        if args.keep:
            print("Kept %s" % root)
        else:
            shutil.rmtree(root, ignore_errors=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
