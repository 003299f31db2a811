#pragma once

#include <cstddef>
#include <string_view>

#include "kits/interface/GraphicsDefs.h"
#include "kits/interface/TextLog.h"
#include "kits/support/SupportDefs.h"

class BMessage;

// When a line carried by message was said: its int64 "when" (seconds since
// the epoch), else now.
int64 MessageTime(const BMessage* message);

// The lines of a conversation in a text view, at most maxLines of them and
// kMaxBytes bytes, each cut at kMaxLineBytes: when a line would pass a cap,
// the oldest lines go, a tenth of the cap at once, so that a flood of lines
// does not make the view trim at every line. Every method runs with the
// window of the view locked.
class ChatLog {
public:
    static constexpr size_t kMaxBytes = 2 << 20;
    static constexpr size_t kMaxLineBytes = 4096;

    ChatLog(BTextView* view, size_t maxLines);

    // Appends line and a line feed in color, and scrolls to it.
    void AddLine(std::string_view line, rgb_color color);
    size_t CountLines() const { return log.CountLines(); }

private:
    TextLog log;
};
