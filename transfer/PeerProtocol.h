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

// What the index server puts where a 204's digest goes when neither side
// can take a connection.
inline constexpr std::string_view kFirewallError = "firewallerror";

// Reads a 204 payload: holder, a space, the address number, a space, the
// port, a space, then the file name in double quotes. Nothing when a field is
// missing or malformed.
std::optional<DownloadInfo> ParseDownloadInfo(std::string_view text);

// The word after a 204's quoted file name, where the digest goes: the
// digest, or kFirewallError. Empty when there is none.
std::string DownloadDigest(std::string_view text);

// The request text of a GET: user, a space, the quoted file name, a space
// and the offset to start from in decimal. The command word "GET" travels
// on its own.
std::string FormatGetRequest(std::string_view user, std::string_view fileName, uint64_t offset = 0);

// A refused download (message type 206): the holder is not online or the
// file is not available.
struct DownloadRefusal {
    std::string holder;
    std::string fileName;
};

// Reads a 206 payload: the holder, a space, the quoted file name. Nothing
// without two double quotes or a holder.
std::optional<DownloadRefusal> ParseDownloadRefusal(std::string_view text);

// False for addresses no download may be sent to: 0.0.0.0/8 (which reaches
// this machine), multicast (224/4) and the reserved and broadcast range
// above it. address is as DownloadInfo carries it.
bool IsPeerAddress(uint32_t address);

// The download request (message type 203): holder, a space, the quoted
// file name.
std::string FormatDownloadRequest(std::string_view holder, std::string_view fileName);

// The push request (message type 500): holder, a space, the quoted file name.
std::string FormatPushRequest(std::string_view holder, std::string_view fileName);

// The last component of a remote file name, after its last slash or
// backslash, as ShownForm reads it (so always valid UTF-8). Nothing when
// that component cannot name a file of its own (empty, "." or "..", or
// ending in ".part", the suffix of files still arriving).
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
    // GET only: the first byte the peer wants.
    uint32_t offset = 0;
};

// Reads a collected request. Nothing for a request that starts with neither
// word, lacks two double quotes or names no peer, or whose number after the
// file name (the size of a SEND, the offset of a GET) is not a decimal number
// that fits 32 bits.
std::optional<PeerRequest> ParsePeerRequest(std::string_view request);

// The dotted form of an address number as the server sends it (1.2.3.4 for
// 67305985).
std::string DottedAddress(uint32_t address);

// A peer name as the index server knows it: without the surrounding spaces
// that the request texts carry.
std::string_view TrimmedName(std::string_view name);

// The server's order (message type 501) to push a file to a downloader,
// because this program takes no connections of its own.
struct PushOrder {
    std::string downloader;
    // As in a 204: the IPv4 address in network order read as little-endian.
    uint32_t address = 0;
    int32_t port = 0;
    std::string fileName;
};

// Reads a 501 payload: downloader, address number, data port, the quoted
// file name, then the digest and speed, which are not read. Nothing when a
// field is missing or malformed or the port is not from 1 to 65535.
std::optional<PushOrder> ParsePushOrder(std::string_view text);

// The request text of a SEND: user, a space, the quoted file name, a space
// and the file's size. The command word "SEND" travels on its own.
std::string FormatSendRequest(std::string_view user, std::string_view fileName, uint64_t size);

// The offset a downloader answers a SEND with: decimal digits alone. Nothing
// for anything else ("INVALID REQUEST", say) or a number beyond 32 bits.
std::optional<uint32_t> ParseOffsetReply(std::string_view reply);

// The answer to an upload request while every upload slot is taken (message
// type 619): the requester without its spaces, the quoted file name and the
// number of slots.
std::string FormatUploadLimit(const UploadRequest& request, int slots);

// The server's word that a holder's upload slots are full (message type 620):
// holder, the quoted file name, then the size and the holder's slots. A
// holder that keeps a queue may add two numbers after the slots: the
// downloader's place in it and the seconds to wait before asking again.
struct QueueFull {
    std::string holder;
    std::string fileName;
    // -1 when the holder did not say.
    int32_t place = -1;
    int32_t waitSeconds = -1;
};

// Reads a 620 payload; nothing without a holder or two double quotes. A
// place or wait that is not a decimal number from 1 to 86400 (a day) is
// taken as not said.
std::optional<QueueFull> ParseQueueFull(std::string_view text);
