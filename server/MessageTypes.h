#pragma once

// Message types of the index server protocol, in both directions.
enum : unsigned short {
    MT_LOGIN = 2,
    MT_LOGIN_ACK = 3,
    MT_NEW_USER = 6,
    MT_NICK_CHECK = 7,
    MT_NICK_FREE = 8,
    MT_NICK_TAKEN = 9,
    MT_NICK_INVALID = 10,
    MT_SHARE_FILE = 100,
    MT_UNSHARE_FILE = 102,
    MT_SEARCH = 200,
    MT_SEARCH_RESULT = 201,
    MT_SEARCH_END = 202,
    MT_DOWNLOAD_REQUEST = 203,
    MT_DOWNLOAD_INFO = 204,
    MT_PRIVATE_MESSAGE = 205, // both ways: the other user's nick and the text
    MT_DOWNLOAD_ERROR = 206,  // the holder is not online or the file is unavailable
    MT_HOTLIST_ADD = 207,     // one name added after the login
    MT_HOTLIST_ENTRY = 208,   // one name sent right after the login is acknowledged
    MT_USER_ONLINE = 209,     // a hotlist name came online, with its speed code
    MT_USER_OFFLINE = 210,    // a hotlist name went, or a browsed user is not online
    MT_BROWSE = 211,
    MT_BROWSE_ENTRY = 212,
    MT_BROWSE_END = 213,
    MT_SERVER_STATS = 214, // users, files and gigabytes on the server
    MT_DOWNLOAD_START = 218,
    MT_DOWNLOAD_END = 219,
    MT_UPLOAD_START = 220,
    MT_UPLOAD_END = 221,
    MT_HOTLIST_ACK = 301,
    MT_HOTLIST_REFUSED = 302,
    MT_HOTLIST_REMOVE = 303,
    MT_JOIN = 400,
    MT_PART = 401, // both ways: the server may part us unasked
    MT_CHANNEL_SEND = 402,
    MT_CHANNEL_MESSAGE = 403,
    MT_SERVER_ERROR = 404,
    MT_JOIN_ACK = 405,
    MT_CHANNEL_JOINED = 406,
    MT_CHANNEL_PARTED = 407,
    MT_CHANNEL_MEMBER = 408,
    MT_CHANNEL_MEMBERS_END = 409,
    MT_CHANNEL_TOPIC = 410,
    MT_PUSH_REQUEST = 500,
    MT_PUSH_INFO = 501, // a requester asks us to push a file to it
    MT_WHOIS = 603,
    MT_WHOIS_INFO = 604,
    MT_UPLOAD_REQUEST = 607,
    MT_UPLOAD_ACCEPT = 608,
    MT_CHANNEL_LIST = 617, // empty both ways: asks for the list, and ends it
    MT_CHANNEL_LIST_ENTRY = 618,
    MT_UPLOAD_LIMIT = 619, // every upload slot is taken: the requester is turned away
    MT_QUEUE_FULL = 620,   // a holder's upload slots are full for one of our downloads
    MT_SERVER_TEXT = 621,
};
