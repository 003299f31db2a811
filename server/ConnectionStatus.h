#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "kits/support/SupportDefs.h"

// What the user is told about the connection to the index server: the
// status bar's texts, the reason a connect failed, and how long the program
// waits before it tries again by itself.

enum class ConnectionPhase { Offline, Connecting, LoggingIn, Online, Reconnecting };

// The server's statistics (type 214): users, files and gigabytes.
struct ServerCounts {
    unsigned long users = 0;
    unsigned long files = 0;
    unsigned long gigabytes = 0;

    bool operator==(const ServerCounts&) const = default;
};

// Everything the status bar shows.
struct ConnectionStatus {
    ConnectionPhase phase = ConnectionPhase::Offline;
    std::string address; // host:port being connected to, or connected to
    std::string nick;
    std::string server;                 // the server list's name, else the address
    std::optional<ServerCounts> counts; // once the server has sent them
    std::chrono::seconds wait{0};       // before the next try, while reconnecting
    int downloads = 0;                  // running now
    int uploads = 0;

    bool operator==(const ConnectionStatus&) const = default;
};

// Nothing when payload is not three counts separated by single spaces.
std::optional<ServerCounts> ParseServerCounts(std::string_view payload);

// The left part of the status bar: "Offline", "Connecting To host:port",
// "Logging In", "Online As nick On server" (with " - 3 Users, 8 Files, 0 GB"
// once the counts are known), "Reconnecting In 0:05".
std::string FormatConnectionPhase(const ConnectionStatus& status);
// The right part, the running downloads and uploads: "Down: 2  Up: 1".
std::string FormatTransferCounts(const ConnectionStatus& status);

// 65 seconds -> "1:05"; 300 -> "5:00".
std::string FormatWait(std::chrono::seconds wait);

// How long to wait before reconnecting try number attempt (1 for the first
// after a drop): 5 s, 10 s, 30 s, 60 s, then every 5 minutes.
std::chrono::seconds ReconnectDelay(unsigned attempt);

// Why a connect failed, in the user's words: "refused", "timed out", "name
// not found", "closed by the server" and so on.
std::string ConnectFailureReason(status_t failure);
// "Connection Failed: host:port: reason".
std::string FormatConnectionFailed(std::string_view address, std::string_view reason);
// The reason for a login the server refused with text: "login refused: text".
std::string LoginRefusedReason(std::string_view text);
