#include "windows/people/ChatLog.h"

#include <algorithm>
#include <ctime>
#include <string>

#include "kits/app/Message.h"
#include "kits/interface/TextView.h"

ChatLog::ChatLog(BTextView* view, size_t maxLines)
    : view(view), maxLines(std::max<size_t>(maxLines, 1)) {}

void ChatLog::AddLine(std::string_view line, rgb_color color) {
    if (lengths.size() >= maxLines) {
        const size_t drop = std::max<size_t>(maxLines / 10, 1);
        int32 bytes = 0;
        for (size_t i = 0; i < drop && !lengths.empty(); ++i) {
            bytes += lengths.front();
            lengths.pop_front();
        }
        view->Delete(0, bytes);
    }
    std::string text(line.substr(0, size_t(INT32_MAX / 2)));
    text.append(1, '\n');
    const int32 end = view->TextLength();
    view->Select(end, end);
    view->SetFontAndColor(nullptr, 0, &color);
    view->Insert(text.c_str(), int32(text.size()));
    lengths.push_back(int32(text.size()));
    view->ScrollToSelection();
}

int64 MessageTime(const BMessage* message) {
    int64 when = 0;
    if (message->FindInt64("when", &when) != B_OK)
        when = static_cast<int64>(std::time(nullptr));
    return when;
}
