#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "kits/interface/GraphicsDefs.h"
#include "kits/interface/TextLog.h"
#include "kits/support/SupportDefs.h"
#include "people/ConversationStore.h"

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

    // Appends line and a line feed in color, and scrolls to it; the line
    // is kept in the store when there is one, unless kept is false.
    void AddLine(std::string_view line, rgb_color color, bool kept = true);
    // Shows the lines store kept of the conversation with name in color,
    // and keeps every line added from now on there. store must outlive the
    // log; null keeps nothing.
    void Keep(ConversationStore* store, ConversationStore::Kind kind, std::string name,
              rgb_color earlierColor);
    size_t CountLines() const { return log.CountLines(); }

private:
    TextLog log;
    ConversationStore* store = nullptr;
    ConversationStore::Kind kind = ConversationStore::Kind::User;
    std::string name;
};
