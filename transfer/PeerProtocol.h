#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The texts of the peer transfer exchanges (GET and SEND) and of the server
// messages that broker them, built and read by plain functions so that they
// can be checked without sockets.

// The greeting this program sends as the accepting side of a peer connection.
inline constexpr char kPeerGreeting = '\n';

// What a download acknowledgement (message type 204) says: holder, address,
// data port and file name. The MD5 digest and the speed that follow are not
// read.
struct DownloadInfo {
    std::string holder;
    // The IPv4 address as it lies in memory in network order, read as a
    // little-endian number: 1.2.3.4 is 67305985.
    uint32_t address = 0;
    int32_t port = 0;
    // The file name exactly as the server reported it, without its quotes.
    std::string fileName;
};

// Reads a 204 payload: holder, a space, the address number, a space, the
// port, a space, then the file name in double quotes. Nothing when a field is
// missing or malformed.
std::optional<DownloadInfo> ParseDownloadInfo(std::string_view text);

// The request text of a GET: user, a space, the quoted file name, a space
// and the offset, always "0". The command word "GET" travels on its own.
std::string FormatGetRequest(std::string_view user, std::string_view fileName);

// The push request (message type 500): holder, a space, the quoted file name.
std::string FormatPushRequest(std::string_view holder, std::string_view fileName);

// The last component of a remote file name, after its last slash or
// backslash. Nothing when that component cannot name a file of its own
// (empty, "." or "..").
std::optional<std::string> LocalName(std::string_view remoteName);

// The n-th alternative of a file name that is taken: "Song.mp3" becomes
// "Song (1).mp3"; a name without an extension gets the suffix at its end.
std::string NumberedName(std::string_view name, int n);

// An upload request from the server (message type 607).
struct UploadRequest {
    // Everything before the first double quote, the separating space included.
    std::string requester;
    std::string fileName;
};

// Reads a 607 payload: the requester's name, a space, the quoted file name,
// then fields that are not read. Nothing without two double quotes or with
// an empty requester.
std::optional<UploadRequest> ParseUploadRequest(std::string_view text);

// The upload acknowledgement (message type 608) for request: the requester
// as received (with its trailing space), a space and the quoted file name.
std::string FormatUploadAccept(const UploadRequest& request);

// A GET or SEND request collected from a peer.
struct PeerRequest {
    enum class Kind { Get, Send };
    Kind kind = Kind::Get;
    // The text up to the file name's opening quote, its trailing space kept.
    std::string peer;
    std::string fileName;
    // SEND only: the size of the file the peer pushes.
    uint32_t size = 0;
};

// Reads a collected request. For GET the offset after the file name is not
// read. Nothing for a request that starts with neither word, lacks two
// double quotes or names no peer, or, for SEND, whose size is not a decimal
// number that fits 32 bits.
std::optional<PeerRequest> ParsePeerRequest(std::string_view request);

// A peer name as the index server knows it: without the surrounding spaces
// that the request texts carry.
std::string_view TrimmedName(std::string_view name);
