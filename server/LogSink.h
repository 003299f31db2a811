#pragma once

// Kinds of log line.
// LOG_PLAIN keeps the colour of the line before it.
enum { LOG_STATUS = 0, LOG_ERROR = 1, LOG_MESSAGE = 2, LOG_PLAIN = 3 };

// Where a subsystem's log lines go: one coloured line each.
class LogSink {
public:
    virtual ~LogSink() = default;

    // Any thread: writes one line of the given kind.
    virtual void LogMessage(const char* text, unsigned short kind) = 0;
};
