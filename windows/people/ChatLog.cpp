/*
 * Feeds colored lines to a capped TextLog and, once Keep has named a conversation, appends them to
 * its store as well. Keep writes the earlier lines straight to the log instead of through AddLine,
 * so replaying them does not append them to the store a second time.
 */
#include "windows/people/ChatLog.h"

#include <algorithm>
#include <ctime>

#include "kits/app/Message.h"

// A maxLines of 0 is raised to 1, so the log can hold at least one line.
ChatLog::ChatLog(BTextView* view, size_t maxLines)
    : log(view, TextLog::Limits{std::max<size_t>(maxLines, 1), kMaxBytes, kMaxLineBytes, true}) {}

void ChatLog::AddLine(std::string_view line, rgb_color color, bool kept) {
    log.AddLine(line, &color);
    // The store keeps the line as it is shown: a stranger's long one cut.
    if (kept && store != nullptr)
        store->Append(kind, name, TextLog::CutLine(line, kMaxLineBytes));
}

void ChatLog::Keep(ConversationStore* keeper, ConversationStore::Kind conversationKind,
                   std::string conversationName, rgb_color earlierColor) {
    store = keeper;
    kind = conversationKind;
    name = std::move(conversationName);
    if (store == nullptr)
        return;
    for (const std::string& line : store->Earlier(kind, name))
        log.AddLine(line, &earlierColor);
}

int64 MessageTime(const BMessage* message) {
    int64 when = 0;
    if (message->FindInt64("when", &when) != B_OK)
        when = static_cast<int64>(std::time(nullptr));
    return when;
}
