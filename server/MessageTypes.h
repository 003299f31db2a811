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
    MT_DOWNLOAD_ERROR = 206, // the holder is not online
    MT_SERVER_STATS = 214,   // users, files and gigabytes on the server
    MT_UPLOAD_START = 220,
    MT_UPLOAD_END = 221,
    MT_PUSH_REQUEST = 500,
    MT_PUSH_INFO = 501, // a requester asks us to push a file to it
    MT_UPLOAD_REQUEST = 607,
    MT_UPLOAD_ACCEPT = 608,
    MT_SERVER_TEXT = 621,
};
