#include "kits/interface/TextLog.h"

#include <algorithm>
#include <string>

#include "kits/interface/TextView.h"

namespace {

// The first bytes of line that fit in limit with the mark, ending before a
// character that the cut would split.
size_t CutLength(std::string_view line, size_t limit, size_t mark) {
    size_t keep = limit > mark ? limit - mark : 0;
    while (keep > 0 && (static_cast<unsigned char>(line[keep]) & 0xC0) == 0x80)
        keep--;
    return keep;
}

} // namespace

std::string TextLog::CutLine(std::string_view line, size_t maxLineBytes) {
    maxLineBytes = std::max(maxLineBytes, CutMark().size() + 1);
    if (line.size() + 1 <= maxLineBytes)
        return std::string(line);
    std::string cut(line.substr(0, CutLength(line, maxLineBytes - 1, CutMark().size())));
    cut.append(CutMark());
    return cut;
}

TextLog::TextLog(BTextView* view, Limits given) : view(view), limits(given) {
    limits.maxLines = std::max<size_t>(limits.maxLines, 1);
    limits.maxLineBytes = std::max(limits.maxLineBytes, CutMark().size() + 1);
    limits.maxBytes = std::max(limits.maxBytes, limits.maxLineBytes + 1);
}

void TextLog::AddLine(std::string_view text, const rgb_color* color) {
    std::string lines;
    lines.reserve(std::min(text.size(), limits.maxBytes) + 1);
    std::deque<int32> added;
    for (;;) {
        const size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        const size_t before = lines.size();
        if (line.size() + 1 > limits.maxLineBytes)
            lines.append(CutLine(line, limits.maxLineBytes));
        else
            lines.append(line);
        lines.append(1, '\n');
        added.push_back(static_cast<int32>(lines.size() - before));
        if (newline == std::string_view::npos)
            break;
        text.remove_prefix(newline + 1);
    }
    // A text longer than the whole log keeps only its last lines.
    size_t skip = 0;
    while (added.size() > limits.maxLines || lines.size() - skip > limits.maxBytes) {
        skip += static_cast<size_t>(added.front());
        added.pop_front();
    }
    const int32 end = view->TextLength();
    view->Select(end, end);
    if (color != nullptr)
        view->SetFontAndColor(nullptr, 0, color);
    view->Insert(lines.data() + skip, static_cast<int32>(lines.size() - skip));
    bytes += lines.size() - skip;
    lengths.insert(lengths.end(), added.begin(), added.end());
    Trim();
    view->ScrollToSelection();
}

void TextLog::Trim() {
    const bool overLines = lengths.size() > limits.maxLines;
    const bool overBytes = bytes > limits.maxBytes;
    size_t droppedLines = 0;
    size_t droppedBytes = 0;
    const auto enough = [&] {
        if (lengths.size() > limits.maxLines || bytes > limits.maxBytes)
            return false;
        return (!overLines || !limits.dropTenths ||
                droppedLines >= std::max<size_t>(limits.maxLines / 10, 1)) &&
               (!overBytes || droppedBytes >= limits.maxBytes / 10);
    };
    while (!lengths.empty() && !enough()) {
        droppedLines++;
        droppedBytes += static_cast<size_t>(lengths.front());
        bytes -= static_cast<size_t>(lengths.front());
        lengths.pop_front();
    }
    // Whole lines from the start: the view drops them without starting over.
    if (droppedBytes > 0)
        view->Delete(0, static_cast<int32>(droppedBytes));
}
