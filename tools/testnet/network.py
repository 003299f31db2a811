#!/usr/bin/env python3
"""Starts the test network's index server and directory server.

Prints one JSON line when both listen, e.g.
    {"index_port": 40123, "directory_port": 40124}
and runs until its standard input closes, SIGTERM or SIGINT. Meanwhile it
reads JSON commands about the index server, one per line, and answers each
with one JSON line:
    {"cmd": "counts", "nick": N}  -> {"218": n, "219": n, "220": n, "221": n}
        the transfer notices N has sent, over all its logins
    {"cmd": "users"}              -> {"users": [nicks online]}
    {"cmd": "inject", "nick": N, "type": T, "payload": P} -> {"ok": bool}
        sends N one frame of any type, as if the server meant it
    {"cmd": "part", "nick": N, "channel": C} -> {"ok": bool}
        takes N out of channel C unasked (N gets 401, the others 407)
    {"cmd": "drop", "nick": N}    -> {"ok": bool}
        closes N's connection, as a server that loses it
    {"cmd": "listen", "on": B}    -> {"ok": true}
        false: the index server's port refuses connects; true: it takes them again
    {"cmd": "silent", "on": B}    -> {"ok": true}
        true: new connections are taken and never answered
"""

import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from directory_server import DirectoryServer  # noqa: E402
from index_server import IndexServer  # noqa: E402
import procutil  # noqa: E402


def parse_args(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--index-port", type=int, default=0, help="0 picks a free port")
    parser.add_argument("--directory-port", type=int, default=0, help="0 picks a free port")
    parser.add_argument("--frame-log", help="append one JSON line per frame the index server receives")
    parser.add_argument("--server-name", default="localhost",
                        help="name in the login acknowledgement anon@NAME")
    parser.add_argument("--login-timeout", type=float, default=60.0,
                        help="seconds a connection may stay without logging in")
    parser.add_argument("--user", action="append", default=[], metavar="NICK:PASSWORD",
                        help="a registered account (repeatable)")
    parser.add_argument("--channel", action="append", default=None, metavar="NAME:TOPIC",
                        help="a channel the server starts with (repeatable; replaces the defaults)")
    parser.add_argument("--firewall-error", choices=("digest", "text"), default="digest",
                        help="refuse downloads between two firewalled users with firewallerror "
                             "in the 204's digest, or with a 404 text")
    parser.add_argument("--no-echo-public", action="store_true",
                        help="do not send a channel message back to its speaker")
    parser.add_argument("--no-stdin", action="store_true",
                        help="do not stop when standard input closes")
    return parser.parse_args(argv)


def command(index, line):
    """The answer to one command line (see the module's description)."""
    try:
        request = json.loads(line)
        cmd = request.get("cmd")
        if cmd == "counts":
            return {str(t): n for t, n in index.transfer_counts(request["nick"]).items()}
        if cmd == "users":
            return {"users": index.online_users()}
        if cmd == "inject":
            return {"ok": index.inject(request["nick"], int(request["type"]),
                                       request.get("payload", ""))}
        if cmd == "drop":
            return {"ok": index.drop_user(request["nick"])}
        if cmd == "listen":
            return {"ok": index.set_listening(bool(request["on"]))}
        if cmd == "silent":
            return {"ok": index.set_silent(bool(request["on"]))}
        if cmd == "part":
            return {"ok": index.part_user(request["nick"], request["channel"])}
        return {"error": "unknown command %r" % cmd}
    except (ValueError, KeyError, TypeError, AttributeError) as error:
        return {"error": repr(error)}


def main(argv=None):
    args = parse_args(argv)
    registered = {}
    for account in args.user:
        nick, _, password = account.partition(":")
        registered[nick] = password
    channels = None
    if args.channel is not None:
        channels = [tuple(c.partition(":")[::2]) for c in args.channel]
    index = IndexServer(host=args.host, port=args.index_port, server_name=args.server_name,
                        frame_log=args.frame_log, login_timeout=args.login_timeout,
                        registered=registered, channels=channels,
                        firewall_error=args.firewall_error, echo_public=not args.no_echo_public)
    index.start()
    directory = DirectoryServer("%s:%d" % (args.host, index.port), host=args.host,
                                port=args.directory_port)
    directory.start()
    procutil.print_json({"index_port": index.port, "directory_port": directory.port})
    try:
        procutil.wait_for_end(watch_stdin=not args.no_stdin,
                              on_line=lambda line: command(index, line))
    finally:
        directory.stop()
        index.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
