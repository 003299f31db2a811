"""The index and directory servers, checked frame by frame against a table."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from netclient import LOOPBACK, Client  # noqa: E402
import wire  # noqa: E402
from directory_server import DirectoryServer  # noqa: E402
from index_server import IndexServer  # noqa: E402

MD5 = "0123456789abcdef0123456789abcdef"
BARRIER = (wire.NICK_FREE, "")


def wait_for(predicate, timeout=10.0):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.01)
    return True


def send(who, msg_type, payload=""):
    return ("send", who, msg_type, payload)


def expect(who, msg_type, payload=""):
    return ("expect", who, msg_type, payload)


def closed(who):
    return ("closed", who)


def login(who, **options):
    """who logs in (Client.login keywords) and reads its replies through the statistics line."""
    return ("login", who, options)


def leave(who):
    """who's connection ends; the step waits until the server has seen it."""
    return ("leave", who)


def sync(who):
    """Waits until the server has handled everything who sent before."""
    return ("sync", who)


def match(who, msg_type, pattern):
    return ("match", who, msg_type, pattern)


def result(name, nick, size=1000000, bitrate=128, freq=44100, seconds=62, speed=3):
    return expect("me", wire.SEARCH_RESULT, '"%s" %s %d %d %d %d %s %d %d' % (
        name, MD5, size, bitrate, freq, seconds, nick, LOOPBACK, speed))


def search(query):
    return send("me", wire.SEARCH, query)


END = expect("me", wire.SEARCH_END)

# Files shared by "bob" in the search and transfer cases: (name, bitrate, freq, size).
BOB_FILES = (
    ("C:\\Music\\Demo Band - First Song.mp3", 128, 44100, 1000000),
    ("C:\\Music\\Rock\\Demo Band - Loud Song.mp3", 192, 48000, 2000000),
    ("Music/Other Artist - Demo Tune.MP3", 320, 32000, 3000000),
    ("Demo Band - No Folder.mp3", 128, 44100, 1000000),
)


def share_bob(client):
    for name, bitrate, freq, size in BOB_FILES:
        client.share(name, MD5, size, bitrate, freq, 62)


# Rows: (title, {client: login}, steps[, server options]). A login is None
# (stays logged out) or a dict of Client.login keywords; "bob" also shares
# BOB_FILES. After the steps every client still open must answer a nick check
# with nothing before it.
CASES = [
    # Before login only 2, 6 and 7 are accepted.
    ("search before login", {"me": None},
     [send("me", 200, 'FILENAME CONTAINS "x"'), expect("me", 0, "invalid command"), closed("me")]),
    ("share before login", {"me": None},
     [send("me", 100, '"a\\b.mp3" x 1 2 3 4'), expect("me", 0, "invalid command"), closed("me")]),
    ("unknown type before login", {"me": None},
     [send("me", 9999), expect("me", 0, "invalid command"), closed("me")]),
    ("nick checks", {"me": None, "reg": {"msg_type": wire.NEW_USER}},
     [send("me", 7, "reg"), expect("me", 9),
      send("me", 7, "newcomer"), expect("me", 8),
      send("me", 7, "a" * 19), expect("me", 8),
      send("me", 7, "a!~z"), expect("me", 10)] +
     [step for bad in ("", "a" * 20, "#x", "&x", ":x", "-x", "a b", "a%b", "a$b", "a*b", "a?b",
                       "a.b", "a!b", 'a"b', "a,b", "a\\b", "caf\xe9", "tab\tnick", "a~\x7f",
                       "operserv", "ChanServ", "OPERATOR", "nickserv")
      for step in (send("me", 7, bad), expect("me", 10))]),

    # Login.
    ("login acknowledged", {"me": None},
     [send("me", 2, 'me pw 6699 "some client 1.0" 4'), expect("me", 3, "anon@localhost"),
      expect("me", 621, "VERSION quaver-testnet 1.0"),
      expect("me", 621, "Welcome to the Quaver test network."),
      expect("me", 621, "This index server listens on the loopback interface only."),
      expect("me", 214, "1 0 0")]),
    ("statistics count users and files", {"bob": {}, "me": None},
     [send("me", 2, 'me pw 0 "c" 0'), expect("me", 3, "anon@localhost"),
      expect("me", 621, "VERSION quaver-testnet 1.0"), expect("me", 621, "Welcome to the Quaver test network."),
      expect("me", 621, "This index server listens on the loopback interface only."),
      expect("me", 214, "2 4 0")]),
    ("login with too few fields", {"me": None},
     [send("me", 2, 'me pw 6699 "client"'), expect("me", 404, "Too few parameters for login."),
      closed("me")]),
    ("registration check sent as a new user", {"me": None},
     [send("me", 6, "me"), expect("me", 404, "Too few parameters for login."), closed("me")]),
    ("login with an open quote", {"me": None},
     [send("me", 2, 'me pw 6699 "client 3'), expect("me", 404, "parameters are unparsable"),
      closed("me")]),
    ("link speed above 10", {"me": None},
     [send("me", 2, 'me pw 0 "c" 11'), expect("me", 0, "11 is an invalid speed"), closed("me")]),
    ("negative link speed", {"me": None},
     [send("me", 2, 'me pw 0 "c" -1'), expect("me", 0, "-1 is an invalid speed"), closed("me")]),
    ("unquoted client version is read as the link speed", {"me": None},
     [send("me", 2, "me pw 6699 Quaver 0.4 7"), expect("me", 3, "anon@localhost")] +
     [expect("me", 621, line) for line in ("VERSION quaver-testnet 1.0",
                                            "Welcome to the Quaver test network.",
                                            "This index server listens on the loopback interface only.")] +
     [expect("me", 214, "1 0 0")]),
    ("data port above 65535", {"me": None},
     [send("me", 2, 'me pw 65536 "c" 0'), expect("me", 0, "65536: invalid port"), closed("me")]),
    ("negative data port", {"me": None},
     [send("me", 2, 'me pw -1 "c" 0'), expect("me", 0, "-1: invalid port"), closed("me")]),
    ("a service's name at login", {"me": None},
     [send("me", 2, 'NickServ pw 0 "c" 0'), expect("me", 0, "Invalid Nickname"), closed("me")]),
    ("invalid nick at login", {"me": None},
     [send("me", 2, 'bad.nick pw 0 "c" 0'), expect("me", 0, "Invalid Nickname"), closed("me")]),
    ("registered nick, wrong password", {"me": None, "reg": {"msg_type": wire.NEW_USER, "password": "secret"}},
     [send("me", 2, 'reg wrong 0 "c" 0'), expect("me", 0, "Invalid Password"), closed("me")]),
    ("new user on a registered nick", {"me": None, "reg": {"msg_type": wire.NEW_USER}},
     [send("me", 6, 'reg pw 0 "c" 0 e@x'), expect("me", 0, "Nick registered to another user"),
      closed("me")]),
    ("nick already online", {"me": None, "bob": {}},
     [send("me", 2, 'bob pw 0 "c" 0'), expect("me", 0, "Someone is already using that nickname"),
      closed("me")]),
    ("payload over 2048 bytes", {"me": None},
     [send("me", 7, "x" * 2049), closed("me")]),
    ("payload of 2048 bytes", {"me": None},
     [send("me", 7, "x" * 2048), expect("me", 10)]),

    # After login.
    ("unknown type after login", {"me": {}},
     [send("me", 9999, "x"), expect("me", 404, "Unknown command code 9999"),
      send("me", 0), expect("me", 404, "Unknown command code 0")]),
    ("transfer counters are silent", {"me": {}},
     [send("me", t) for t in (218, 219, 220, 221)]),
    ("second login", {"me": {}},
     [send("me", 2, 'me pw 0 "c" 0'), expect("me", 404, "You are already logged in.")]),
    ("share needs exactly six fields", {"me": {}},
     [send("me", 100, '"C:\\a\\b.mp3" %s 1 2 3 4' % MD5),
      send("me", 100, '"C:\\a\\b.mp3" %s 1 2 3' % MD5), expect("me", 404, "parameters are unparsable"),
      send("me", 100, '"C:\\a\\b.mp3" %s 1 2 3 4 5' % MD5), expect("me", 404, "parameters are unparsable"),
      send("me", 100, '"C:\\a\\b.mp3 %s 1 2 3 4' % MD5), expect("me", 404, "parameters are unparsable"),
      send("me", 100, ""), expect("me", 404, "parameters are unparsable")]),

    # Searches, against bob's files.
    ("search by artist", {"bob": {}, "me": {}},
     [search('FILENAME CONTAINS "demo band" MAX_RESULTS 100'),
      result(BOB_FILES[0][0], "bob"),
      result(BOB_FILES[1][0], "bob", 2000000, 192, 48000), END]),
    ("search words in any order and case, runs of spaces", {"bob": {}, "me": {}},
     [search('FILENAME   CONTAINS   "SONG first"   MAX_RESULTS   5'), result(BOB_FILES[0][0], "bob"), END]),
    ("search matches the folder that holds the file", {"bob": {}, "me": {}},
     [search('FILENAME CONTAINS "rock loud" MAX_RESULTS 100'),
      result(BOB_FILES[1][0], "bob", 2000000, 192, 48000), END,
      search('FILENAME CONTAINS "music" MAX_RESULTS 100'),
      result(BOB_FILES[0][0], "bob"), result(BOB_FILES[2][0], "bob", 3000000, 320, 32000), END]),
    ("search ignores the extension and folders further up", {"bob": {}, "me": {}},
     [search('FILENAME CONTAINS "mp3" MAX_RESULTS 100'), END,
      search('FILENAME CONTAINS "c" MAX_RESULTS 100'), END,
      search('FILENAME CONTAINS "demo loud music" MAX_RESULTS 100'), END]),
    ("search matches whole words", {"bob": {}, "me": {}},
     [search('FILENAME CONTAINS "dem" MAX_RESULTS 100'), END]),
    ("a name without a folder is never found", {"bob": {}, "me": {}},
     [search('FILENAME CONTAINS "folder" MAX_RESULTS 100'), END]),
    ("own files are not found", {"bob": {}},
     [("search-as-bob",)]),
    ("search limit", {"bob": {}, "me": {}},
     [search('FILENAME CONTAINS "demo" MAX_RESULTS 1'), result(BOB_FILES[0][0], "bob"), END,
      search('FILENAME CONTAINS "demo" MAX_RESULTS 0'), result(BOB_FILES[0][0], "bob"),
      result(BOB_FILES[1][0], "bob", 2000000, 192, 48000),
      result(BOB_FILES[2][0], "bob", 3000000, 320, 32000), END,
      search('FILENAME CONTAINS "demo" MAX_RESULTS 101'), result(BOB_FILES[0][0], "bob"),
      result(BOB_FILES[1][0], "bob", 2000000, 192, 48000),
      result(BOB_FILES[2][0], "bob", 3000000, 320, 32000), END,
      search('FILENAME CONTAINS "demo"'), result(BOB_FILES[0][0], "bob"),
      result(BOB_FILES[1][0], "bob", 2000000, 192, 48000),
      result(BOB_FILES[2][0], "bob", 3000000, 320, 32000), END]),
    ("search filters", {"bob": {"speed": 5}, "me": {}},
     [search('FILENAME CONTAINS "demo" MAX_RESULTS 100 BITRATE "AT LEAST" 192'),
      result(BOB_FILES[1][0], "bob", 2000000, 192, 48000, speed=5),
      result(BOB_FILES[2][0], "bob", 3000000, 320, 32000, speed=5), END,
      search('FILENAME CONTAINS "demo" BITRATE "AT BEST" 192 FREQ "EQUAL TO" 48000'),
      result(BOB_FILES[1][0], "bob", 2000000, 192, 48000, speed=5), END,
      search('FILENAME CONTAINS "demo" SIZE "AT BEST" 1000000'),
      result(BOB_FILES[0][0], "bob", speed=5), END,
      search('FILENAME CONTAINS "demo" LINESPEED "AT LEAST" 6'), END,
      search('FILENAME CONTAINS "demo" LINESPEED "EQUAL TO" 5 MAX_RESULTS 1'),
      result(BOB_FILES[0][0], "bob", speed=5), END]),
    ("invalid search requests", {"bob": {}, "me": {}},
     [search('FILENAME CONTAINS "demo" MAX RESULTS 100'), expect("me", 404, "invalid search request"), END,
      search('FILENAME CONTAINS "demo" BITRATE "MORE THAN" 128'), expect("me", 404, "invalid search request"), END,
      search('FILENAME CONTAINS "demo" BITRATE "AT LEAST"'), expect("me", 404, "invalid search request"), END,
      search('FILENAME CONTAINS'), expect("me", 404, "invalid search request"), END,
      search('ARTIST CONTAINS "demo"'), expect("me", 404, "invalid search request"), END]),
    ("searches without words", {"bob": {}, "me": {}},
     [search('FILENAME CONTAINS "" MAX_RESULTS 10'),
      expect("me", 404, "search failed: request contained no valid words"), END,
      search('FILENAME CONTAINS " - ! " MAX_RESULTS 10'),
      expect("me", 404, "search failed: request contained no valid words"), END,
      search("MAX_RESULTS 10"), expect("me", 404, "search failed: request contained no valid words"), END,
      search(""), expect("me", 404, "search failed: request contained no valid words"), END]),
    ("search with an open quote", {"bob": {}, "me": {}},
     [search('FILENAME CONTAINS "demo MAX_RESULTS 10'), expect("me", 404, "parameters are unparsable"), END]),

    # Download requests.
    ("download from a user who is offline", {"me": {}},
     [send("me", 203, 'nobody "C:\\x\\y.mp3"'), expect("me", 206, 'nobody "C:\\x\\y.mp3"')]),
    ("download from a firewalled holder", {"bob": {"speed": 2}, "me": {"port": 7000}},
     [send("me", 203, 'bob "%s"' % BOB_FILES[0][0]),
      expect("me", 204, 'bob %d 0 "%s" %s 2' % (LOOPBACK, BOB_FILES[0][0], MD5))]),
    ("download when neither side has a data port", {"bob": {"speed": 2}, "me": {}},
     [send("me", 203, 'bob "%s"' % BOB_FILES[0][0]),
      expect("me", 204, 'bob %d 0 "%s" firewallerror 2' % (LOOPBACK, BOB_FILES[0][0]))]),
    ("neither side has a data port, told in a text", {"bob": {}, "me": {}},
     [send("me", 203, 'bob "%s"' % BOB_FILES[0][0]),
      expect("me", 404, "Both you and bob are firewalled; no transfer is possible"),
      send("me", 500, 'bob "%s"' % BOB_FILES[0][0]),
      expect("me", 404, "Both you and bob are firewalled; no transfer is possible")],
     {"firewall_error": "text"}),
    ("download brokered by the holder's acceptance", {"bob": {"port": 6699, "speed": 8}, "me": {}},
     [send("me", 203, 'bob "%s"' % BOB_FILES[1][0]),
      expect("bob", 607, 'me "%s" 3' % BOB_FILES[1][0]),
      send("bob", 608, 'me  "%s"' % BOB_FILES[1][0]),
      expect("me", 204, 'bob %d 6699 "%s" %s 8' % (LOOPBACK, BOB_FILES[1][0], MD5))]),
    ("download of a file the holder does not share", {"bob": {"port": 6699}, "me": {}},
     [send("me", 203, 'bob "C:\\Music\\Missing.mp3"'), expect("me", 206, 'bob "C:\\Music\\Missing.mp3"'),
      send("me", 203, 'bob "c:\\music\\demo band - first song.mp3"'),
      expect("me", 206, 'bob "c:\\music\\demo band - first song.mp3"')]),
    ("download from a firewalled holder of a file it does not share", {"bob": {}, "me": {"port": 7000}},
     [send("me", 203, 'bob "C:\\x.mp3"'), expect("me", 206, 'bob "C:\\x.mp3"'),
      send("me", 500, 'bob "C:\\x.mp3"'), expect("me", 206, 'bob "C:\\x.mp3"')]),
    ("download request without a file", {"me": {}},
     [send("me", 203, "bob"), expect("me", 404, "parameters are unparsable"),
      send("me", 203, 'bob "open'), expect("me", 404, "parameters are unparsable")]),
    ("acceptances the server refuses", {"bob": {"port": 6699}, "me": {}},
     [send("bob", 608), expect("bob", 404, "parameters are unparsable"),
      send("bob", 608, 'me "%s" 0' % BOB_FILES[0][0]), expect("bob", 404, "parameters are unparsable"),
      send("bob", 608, 'me "%s' % BOB_FILES[0][0]), expect("bob", 404, "parameters are unparsable"),
      send("bob", 608, 'me "C:\\Music\\Missing.mp3"'), expect("bob", 404, "Not sharing that file")]),

    # Push requests.
    ("push from a holder with a data port", {"bob": {"port": 6699}, "me": {"port": 7000}},
     [send("me", 500, 'bob "%s"' % BOB_FILES[0][0]), expect("me", 404, "bob is not firewalled")]),
    ("push when neither side has a data port", {"bob": {"speed": 6}, "me": {}},
     [send("me", 500, 'bob "%s"' % BOB_FILES[0][0]),
      expect("me", 204, 'bob %d 0 "%s" firewallerror 6' % (LOOPBACK, BOB_FILES[0][0]))]),
    ("push brokered by the holder's acceptance", {"bob": {}, "me": {"port": 7000, "speed": 9}},
     [send("me", 500, 'bob "%s"' % BOB_FILES[0][0]),
      expect("bob", 607, 'me "%s" 9' % BOB_FILES[0][0]),
      send("bob", 608, 'me "%s"' % BOB_FILES[0][0]),
      expect("bob", 501, 'me %d 7000 "%s" %s 9' % (LOOPBACK, BOB_FILES[0][0], MD5))]),
    ("push from a user who is offline", {"me": {"port": 7000}},
     [send("me", 500, 'nobody "C:\\x\\y.mp3"'), expect("me", 206, 'nobody "C:\\x\\y.mp3"')]),

    # Upload slots: a holder whose slots are full answers 607 with 619.
    ("full upload slots reach the downloader as 620", {"bob": {"port": 6699}, "me": {"speed": 4}},
     [send("me", 203, 'bob "%s"' % BOB_FILES[1][0]),
      expect("bob", 607, 'me "%s" 4' % BOB_FILES[1][0]),
      send("bob", 619, 'me "%s" 3' % BOB_FILES[1][0]),
      expect("me", 620, 'bob "%s" 2000000 3' % BOB_FILES[1][0]),
      send("bob", 608, 'me "%s"' % BOB_FILES[1][0]),
      expect("me", 204, 'bob %d 6699 "%s" %s 3' % (LOOPBACK, BOB_FILES[1][0], MD5))]),
    ("full slots of a firewalled holder", {"bob": {}, "me": {"port": 7000}},
     [send("me", 500, 'bob "%s"' % BOB_FILES[0][0]),
      expect("bob", 607, 'me "%s" 3' % BOB_FILES[0][0]),
      send("bob", 619, 'me "%s" 0' % BOB_FILES[0][0]),
      expect("me", 620, 'bob "%s" 1000000 0' % BOB_FILES[0][0])]),
    ("a holder's queue place and wait go on in the 620", {"bob": {"port": 6699}, "me": {}},
     [send("me", 203, 'bob "%s"' % BOB_FILES[1][0]),
      expect("bob", 607, 'me "%s" 3' % BOB_FILES[1][0]),
      send("bob", 619, 'me "%s" 2 7 90' % BOB_FILES[1][0]),
      expect("me", 620, 'bob "%s" 2000000 2 7 90' % BOB_FILES[1][0])]),
    ("slot notices the server refuses or drops", {"bob": {"port": 6699}, "me": {}},
     [send("bob", 619, "me"), expect("bob", 404, "parameters are unparsable"),
      send("bob", 619, 'me "open'), expect("bob", 404, "parameters are unparsable"),
      send("bob", 619, 'me "%s" 1 2' % BOB_FILES[0][0]), expect("bob", 404, "parameters are unparsable"),
      send("bob", 619, 'nobody "%s" 1' % BOB_FILES[0][0]),
      send("bob", 619, 'me "C:\\Music\\Missing.mp3"'), expect("me", 620, 'bob "C:\\Music\\Missing.mp3" 0 0')]),

    # Statistics on request.
    ("statistics on request", {"bob": {}, "me": {}},
     [send("me", 214), expect("me", 214, "2 4 0"), send("me", 214, "ignored"), expect("me", 214, "2 4 0")]),
    ("statistics count gigabytes rounded down", {"me": {}},
     [send("me", 100, '"C:\\a\\big.mp3" %s %d 128 44100 60' % (MD5, 2 * 1024 ** 3 - 1)),
      send("me", 100, '"C:\\a\\bigger.mp3" %s %d 128 44100 60' % (MD5, 1024 ** 3 + 1)),
      send("me", 214), expect("me", 214, "1 2 3")]),

    # Browse.
    ("browse a user's files", {"bob": {}, "me": {}},
     [send("me", 211, "bob")] +
     [expect("me", 212, 'bob "%s" %s %d %d %d 62' % (name, MD5, size, bitrate, freq))
      for name, bitrate, freq, size in BOB_FILES] +
     [expect("me", 213, "bob %d" % LOOPBACK)]),
    ("browse a user who shares nothing, and oneself", {"bob": {}, "me": {}},
     [send("bob", 211, "me"), expect("bob", 213, "me %d" % LOOPBACK),
      send("me", 211, "me"), expect("me", 213, "me %d" % LOOPBACK)]),
    ("browse a user who is offline", {"me": {}},
     [send("me", 211, "nobody"), expect("me", 210, "nobody"), send("me", 211), expect("me", 210)]),

    # Who is.
    ("who is", {"bob": {"speed": 8}, "me": {}},
     [send("bob", 400, "Lobby"), expect("bob", 405, "Lobby"), expect("bob", 408, "Lobby bob 4 8"),
      expect("bob", 409, "Lobby"), expect("bob", 410, "Lobby Welcome to the Quaver test network"),
      send("bob", 400, "Demo"), expect("bob", 405, "Demo"), expect("bob", 408, "Demo bob 4 8"),
      expect("bob", 409, "Demo"), expect("bob", 410, "Demo Talk about the demo bands here"),
      send("bob", 218), send("bob", 218), send("bob", 219), send("bob", 220), sync("bob"),
      send("me", 603, "bob"), match("me", 604, r'bob "User" \d+ "Lobby Demo" "Active" 4 1 1 8 "test client"'),
      send("me", 603, "me"), match("me", 604, r'me "User" \d+ "" "Active" 0 0 0 3 "test client"')]),
    ("who is a user who is offline", {"me": {}},
     [send("me", 603, "nobody"), expect("me", 404, "nobody is not online")]),

    # Private messages.
    ("private messages carry the sender's name", {"bob": {}, "me": {}},
     [send("me", 205, "bob hello there,  bob!"), expect("bob", 205, "me hello there,  bob!"),
      send("bob", 205, "me \"quoted\" reply"), expect("me", 205, 'bob "quoted" reply'),
      send("me", 205, "bob"), expect("bob", 205, "me "),
      send("me", 205, "me note to self"), expect("me", 205, "me note to self")]),
    ("private message to a user who is offline", {"me": {}},
     [send("me", 205, "nobody hi"), expect("me", 404, "nobody is not online"),
      send("me", 205, ""), expect("me", 404, "parameters are unparsable")]),

    # Hotlist.
    ("hotlist entries are acknowledged, online ones announced", {"bob": {"speed": 6}, "me": {}},
     [send("me", 208, "bob"), expect("me", 301, "bob"), expect("me", 209, "bob 6"),
      send("me", 208, "carol"), expect("me", 301, "carol"),
      send("me", 207, "bad.nick"), expect("me", 302, "bad.nick"),
      send("me", 207, ""), expect("me", 302, "")]),
    ("hotlisted users coming and going", {"me": {}},
     [send("me", 208, "carol"), expect("me", 301, "carol"),
      login("carol", speed=9), expect("me", 209, "carol 9"),
      leave("carol"), expect("me", 210, "carol"),
      login("dave"), leave("dave"),
      send("me", 303, "carol"), sync("me"), login("carol"), leave("carol"),
      send("me", 207, "carol"), expect("me", 301, "carol"),
      send("me", 207, "carol"), expect("me", 301, "carol"),
      login("carol", speed=2), expect("me", 209, "carol 2")]),

    # Channels.
    ("channel list", {"me": {}},
     [send("me", 617), expect("me", 618, "Lobby 0 Welcome to the Quaver test network"),
      expect("me", 618, "Demo 0 Talk about the demo bands here"), expect("me", 617)]),
    ("configured channels", {"me": {}},
     [send("me", 617), expect("me", 618, "Jazz 0 Only jazz"), expect("me", 618, "Quiet 0 "),
      expect("me", 617),
      send("me", 400, "Quiet"), expect("me", 405, "Quiet"), expect("me", 408, "Quiet me 0 3"),
      expect("me", 409, "Quiet")],
     {"channels": [("Jazz", "Only jazz"), ("Quiet", "")]}),
    ("joining, speaking and leaving a channel", {"bob": {"speed": 8}, "me": {"speed": 2}},
     [send("bob", 400, "Lobby"), expect("bob", 405, "Lobby"), expect("bob", 408, "Lobby bob 4 8"),
      expect("bob", 409, "Lobby"), expect("bob", 410, "Lobby Welcome to the Quaver test network"),
      send("me", 400, "Lobby"), expect("bob", 406, "Lobby me 0 2"),
      expect("me", 405, "Lobby"), expect("me", 408, "Lobby bob 4 8"), expect("me", 408, "Lobby me 0 2"),
      expect("me", 409, "Lobby"), expect("me", 410, "Lobby Welcome to the Quaver test network"),
      send("me", 617), expect("me", 618, "Lobby 2 Welcome to the Quaver test network"),
      expect("me", 618, "Demo 0 Talk about the demo bands here"), expect("me", 617),
      send("me", 402, "Lobby hello  all \"x\""), expect("bob", 403, 'Lobby me hello  all "x"'),
      expect("me", 403, 'Lobby me hello  all "x"'),
      send("bob", 402, "Lobby"), expect("bob", 403, "Lobby bob "), expect("me", 403, "Lobby bob "),
      send("me", 401, "Lobby"), expect("bob", 407, "Lobby me 0 2"),
      send("me", 402, "Lobby still here?"), expect("me", 404, "you are not on channel Lobby"),
      send("me", 401, "Lobby"), expect("me", 404, "you are not on channel Lobby"),
      send("bob", 402, "Lobby alone"), expect("bob", 403, "Lobby bob alone")]),
    ("the speaker's own line is not echoed on request", {"bob": {}, "me": {}},
     [send("bob", 400, "Lobby"), expect("bob", 405, "Lobby"), expect("bob", 408, "Lobby bob 4 3"),
      expect("bob", 409, "Lobby"), expect("bob", 410, "Lobby Welcome to the Quaver test network"),
      send("me", 400, "Lobby"), expect("bob", 406, "Lobby me 0 3"),
      expect("me", 405, "Lobby"), expect("me", 408, "Lobby bob 4 3"), expect("me", 408, "Lobby me 0 3"),
      expect("me", 409, "Lobby"), expect("me", 410, "Lobby Welcome to the Quaver test network"),
      send("me", 402, "Lobby hi"), expect("bob", 403, "Lobby me hi")],
     {"echo_public": False}),
    ("a new channel has no topic and goes with its last member", {"bob": {}, "me": {}},
     [send("me", 400, "Fresh"), expect("me", 405, "Fresh"), expect("me", 408, "Fresh me 0 3"),
      expect("me", 409, "Fresh"),
      send("bob", 617), expect("bob", 618, "Lobby 0 Welcome to the Quaver test network"),
      expect("bob", 618, "Demo 0 Talk about the demo bands here"), expect("bob", 618, "Fresh 1 "),
      expect("bob", 617),
      send("me", 401, "Fresh"), sync("me"),
      send("bob", 617), expect("bob", 618, "Lobby 0 Welcome to the Quaver test network"),
      expect("bob", 618, "Demo 0 Talk about the demo bands here"), expect("bob", 617)]),
    ("channel names the server refuses", {"me": {}},
     [send("me", 400, ""), expect("me", 404, "invalid channel name"),
      send("me", 400, "two words"), expect("me", 404, "invalid channel name"),
      send("me", 400, '"quoted"'), expect("me", 404, "invalid channel name"),
      send("me", 400, "Lobby"), expect("me", 405, "Lobby"), expect("me", 408, "Lobby me 0 3"),
      expect("me", 409, "Lobby"), expect("me", 410, "Lobby Welcome to the Quaver test network"),
      send("me", 400, "Lobby"), expect("me", 404, "you are already on Lobby")]),
    ("members who go offline leave their channels", {"bob": {}, "me": {}},
     [send("me", 400, "Lobby"), expect("me", 405, "Lobby"), expect("me", 408, "Lobby me 0 3"),
      expect("me", 409, "Lobby"), expect("me", 410, "Lobby Welcome to the Quaver test network"),
      send("bob", 400, "Lobby"), expect("me", 406, "Lobby bob 4 3"),
      expect("bob", 405, "Lobby"), expect("bob", 408, "Lobby me 0 3"), expect("bob", 408, "Lobby bob 4 3"),
      expect("bob", 409, "Lobby"), expect("bob", 410, "Lobby Welcome to the Quaver test network"),
      leave("bob"), expect("me", 407, "Lobby bob 4 3"),
      send("me", 617), expect("me", 618, "Lobby 1 Welcome to the Quaver test network"),
      expect("me", 618, "Demo 0 Talk about the demo bands here"), expect("me", 617)]),
]


class IndexServerTable(unittest.TestCase):
    def start_server(self, **options):
        server = IndexServer(**options)
        server.start()
        self.addCleanup(server.stop)
        return server

    def run_case(self, logins, steps, options=None):
        server = self.start_server(**(options or {}))
        clients = {}
        for who, login in logins.items():
            client = Client(server.port)
            self.addCleanup(client.close)
            clients[who] = client
            if login is not None:
                client.login(who, **login)
                if who == "bob":
                    share_bob(client)
                self.assertEqual(client.barrier(), BARRIER)
            if login is not None and login.get("msg_type") == wire.NEW_USER and who != "me":
                client.close()
                del clients[who]
        open_clients = set(clients)
        for step in steps:
            if step[0] == "send":
                _, who, msg_type, payload = step
                clients[who].send(msg_type, payload)
            elif step[0] == "expect":
                _, who, msg_type, payload = step
                self.assertEqual(clients[who].receive(), (msg_type, payload), "reply to %s" % who)
            elif step[0] == "closed":
                self.assertIsNone(clients[step[1]].receive(), "%s disconnected" % step[1])
                open_clients.discard(step[1])
            elif step[0] == "login":
                _, who, options = step
                if who not in open_clients:
                    clients[who] = Client(server.port)
                    self.addCleanup(clients[who].close)
                clients[who].login(who, **options)
                open_clients.add(who)
            elif step[0] == "sync":
                self.assertEqual(clients[step[1]].barrier(), BARRIER, "nothing pending for %s" % step[1])
            elif step[0] == "leave":
                clients[step[1]].close()
                open_clients.discard(step[1])
                self.assertTrue(wait_for(lambda: step[1] not in server.online_users()),
                                "%s still online" % step[1])
            elif step[0] == "match":
                _, who, msg_type, pattern = step
                reply = clients[who].receive()
                self.assertEqual(reply[0], msg_type, "reply to %s: %r" % (who, reply))
                self.assertRegex(reply[1], "^%s$" % pattern)
            elif step[0] == "search-as-bob":
                clients["bob"].send(200, 'FILENAME CONTAINS "demo" MAX_RESULTS 100')
                self.assertEqual(clients["bob"].receive(), (202, ""))
        for who in sorted(open_clients):
            self.assertEqual(clients[who].barrier(), BARRIER, "nothing else pending for %s" % who)

    def test_table(self):
        for title, logins, steps, *options in CASES:
            with self.subTest(title):
                self.run_case(logins, steps, *options)


class IndexServerRobustness(unittest.TestCase):
    def setUp(self):
        self.server = IndexServer(login_timeout=0.3)
        self.server.start()
        self.addCleanup(self.server.stop)

    def client(self):
        client = Client(self.server.port)
        self.addCleanup(client.close)
        return client

    def test_connection_that_never_logs_in_is_closed(self):
        idle = self.client()
        self.assertIsNone(idle.receive())

    def test_bad_clients_leave_the_others_alone(self):
        good = self.client()
        good.login("good", port=6699)
        good.share("C:\\Music\\Demo Band - First Song.mp3")
        partial = self.client()
        partial.login("partial")
        partial.send_raw(wire.frame(200, "FILENAME")[:5])  # a frame cut short, then gone
        partial.close()
        garbage = self.client()
        garbage.send_raw(bytes(range(256)) * 8)
        self.assertEqual(garbage.receive(), (0, "invalid command"))
        self.assertIsNone(garbage.receive())
        requester = self.client()
        requester.login("requester")
        requester.send(203, 'good "C:\\Music\\Demo Band - First Song.mp3"')
        self.assertEqual(good.receive(), (607, 'requester "C:\\Music\\Demo Band - First Song.mp3" 3'))
        requester.close()  # gone before the holder accepts
        good.send(608, 'requester "C:\\Music\\Demo Band - First Song.mp3"')
        self.assertEqual(good.barrier(), BARRIER)
        searcher = self.client()
        searcher.login("searcher")
        searcher.send(200, 'FILENAME CONTAINS "first song" MAX_RESULTS 10')
        self.assertEqual(searcher.receive()[0], 201)
        self.assertEqual(searcher.receive(), (202, ""))

    def test_users_going_offline_take_their_files(self):
        holder = self.client()
        holder.login("holder")
        holder.share("C:\\Music\\Demo Band - First Song.mp3")
        self.assertEqual(holder.barrier(), BARRIER)
        holder.close()
        searcher = self.client()
        replies = searcher.login("searcher")
        self.assertEqual(replies[-1], (214, "1 0 0"))
        searcher.send(200, 'FILENAME CONTAINS "demo" MAX_RESULTS 10')
        self.assertEqual(searcher.receive(), (202, ""))
        searcher.send(203, 'holder "C:\\Music\\Demo Band - First Song.mp3"')
        self.assertEqual(searcher.receive(), (206, 'holder "C:\\Music\\Demo Band - First Song.mp3"'))


class InspectionTest(unittest.TestCase):
    def setUp(self):
        self.server = IndexServer()
        self.server.start()
        self.addCleanup(self.server.stop)

    def client(self, nick):
        client = Client(self.server.port)
        self.addCleanup(client.close)
        client.login(nick)
        return client

    def test_transfer_notices_are_counted_per_user_across_logins(self):
        me = self.client("me")
        other = self.client("other")
        for msg_type in (218, 218, 219, 220, 221, 221):
            me.send(msg_type)
        other.send(220)
        self.assertEqual(me.barrier(), BARRIER)
        self.assertEqual(other.barrier(), BARRIER)
        self.assertEqual(self.server.transfer_counts("me"), {218: 2, 219: 1, 220: 1, 221: 2})
        self.assertEqual(self.server.transfer_counts("other"), {218: 0, 219: 0, 220: 1, 221: 0})
        self.assertEqual(self.server.transfer_counts("nobody"), {218: 0, 219: 0, 220: 0, 221: 0})
        me.close()
        self.assertTrue(wait_for(lambda: self.server.online_users() == ["other"]))
        again = self.client("me")
        again.send(219)
        self.assertEqual(again.barrier(), BARRIER)
        self.assertEqual(self.server.transfer_counts("me"), {218: 2, 219: 2, 220: 1, 221: 2})

    def test_frames_injected_for_a_user(self):
        me = self.client("me")
        self.assertTrue(self.server.inject("me", 501, 'x 1 2 "y" z 3'))
        self.assertEqual(me.receive(), (501, 'x 1 2 "y" z 3'))
        self.assertFalse(self.server.inject("nobody", 501, ""))

    def test_a_user_parted_by_the_server(self):
        me = self.client("me")
        bob = self.client("bob")
        for client in (me, bob):
            client.send(400, "Lobby")
            while client.receive()[0] != 410:
                pass
        self.assertEqual(me.receive(), (406, "Lobby bob 0 3"))
        self.assertTrue(self.server.part_user("bob", "Lobby"))
        self.assertEqual(bob.receive(), (401, "Lobby"))
        self.assertEqual(me.receive(), (407, "Lobby bob 0 3"))
        self.assertFalse(self.server.part_user("bob", "Lobby"))
        bob.send(402, "Lobby hi")
        self.assertEqual(bob.receive(), (404, "you are not on channel Lobby"))


class FrameLogTest(unittest.TestCase):
    def test_frames_are_logged_with_connection_and_nick_by_the_time_of_the_reply(self):
        import json
        import tempfile
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        path = os.path.join(folder.name, "frames.log")
        server = IndexServer(frame_log=path)
        server.start()
        self.addCleanup(server.stop)
        client = Client(server.port)
        self.addCleanup(client.close)
        client.send(7, "early")
        self.assertEqual(client.receive(), (8, ""))
        client.login("me")
        for i in range(50):
            client.send(7, "n%d" % i)
            self.assertEqual(client.receive(), (8, ""))
            with open(path) as log:
                last = json.loads(log.readlines()[-1])
            self.assertEqual(last, {"conn": 1, "nick": "me", "type": 7, "payload": "n%d" % i})
        with open(path) as log:
            first, login = [json.loads(line) for line in log.readlines()[:2]]
        self.assertEqual(first, {"conn": 1, "nick": None, "type": 7, "payload": "early"})
        self.assertEqual((login["nick"], login["type"]), ("me", 2))


class DirectoryServerTest(unittest.TestCase):
    def test_reply_is_the_index_address_then_a_line_feed_in_a_second_write(self):
        directory = DirectoryServer("127.0.0.1:40123", split_pause=0.2)
        directory.start()
        self.addCleanup(directory.stop)
        client = Client(directory.port)
        self.addCleanup(client.close)
        self.assertEqual(client.sock.recv(100), b"127.0.0.1:40123")
        self.assertEqual(client.sock.recv(100), b"\n")
        self.assertEqual(client.sock.recv(100), b"")


class WireTest(unittest.TestCase):
    def test_fields(self):
        rows = [
            ("", []),
            ("a b", ["a", "b"]),
            ("  a   b  ", ["a", "b"]),
            ('"a b" c', ["a b", "c"]),
            ('x "" y', ["x", "", "y"]),
            ('alice  "C:\\My Music\\a.mp3"', ["alice", "C:\\My Music\\a.mp3"]),
            ('"open', None),
            ('a "b', None),
        ]
        for text, fields in rows:
            self.assertEqual(wire.split_fields(text), fields, text)

    def test_address_numbers(self):
        self.assertEqual(wire.address_number("127.0.0.1"), 16777343)
        self.assertEqual(wire.address_number("1.2.3.4"), 0x04030201)
        self.assertEqual(wire.dotted_address(16777343), "127.0.0.1")

    def test_frames(self):
        self.assertEqual(wire.frame(6, "bob"), bytes.fromhex("0300060062 6f62".replace(" ", "")))
        self.assertEqual(wire.frame(202), bytes.fromhex("0000ca00"))
        buffer = bytearray(wire.frame(7, "x") + wire.frame(202) + b"\x05\x00")
        self.assertEqual(wire.split_frames(buffer), ([(7, b"x"), (202, b"")], False))
        self.assertEqual(buffer, bytearray(b"\x05\x00"))
        self.assertEqual(wire.split_frames(bytearray(b"\x01\x08\x07\x00")), ([], True))


if __name__ == "__main__":
    unittest.main()
