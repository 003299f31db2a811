#pragma once

#include <cstddef>
#include <deque>
#include <string_view>

#include "kits/interface/GraphicsDefs.h"
#include "kits/support/SupportDefs.h"

class BMessage;
class BTextView;

// When a line carried by message was said: its int64 "when" (seconds since
// the epoch), else now.
int64 MessageTime(const BMessage* message);

// The lines of a conversation in a text view, at most maxLines of them: when
// a line would pass the cap, the oldest lines go, a tenth of the cap at once,
// so that a flood of lines does not make the view start over at every line.
// Every method runs with the window of the view locked.
class ChatLog {
public:
    ChatLog(BTextView* view, size_t maxLines);

    // Appends line and a line feed in color, and scrolls to it.
    void AddLine(std::string_view line, rgb_color color);
    size_t CountLines() const { return lengths.size(); }

private:
    BTextView* view;
    size_t maxLines;
    // The byte length of every kept line, its line feed included.
    std::deque<int32> lengths;
};
