#!/usr/bin/env python3
"""Starts the test network's index server and directory server.

Prints one JSON line when both listen, e.g.
    {"index_port": 40123, "directory_port": 40124}
and runs until its standard input closes, SIGTERM or SIGINT.
"""

import argparse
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
    parser.add_argument("--no-stdin", action="store_true",
                        help="do not stop when standard input closes")
    return parser.parse_args(argv)


def main(argv=None):
    args = parse_args(argv)
    registered = {}
    for account in args.user:
        nick, _, password = account.partition(":")
        registered[nick] = password
    index = IndexServer(host=args.host, port=args.index_port, server_name=args.server_name,
                        frame_log=args.frame_log, login_timeout=args.login_timeout,
                        registered=registered)
    index.start()
    directory = DirectoryServer("%s:%d" % (args.host, index.port), host=args.host,
                                port=args.directory_port)
    directory.start()
    procutil.print_json({"index_port": index.port, "directory_port": directory.port})
    try:
        procutil.wait_for_end(watch_stdin=not args.no_stdin)
    finally:
        directory.stop()
        index.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
