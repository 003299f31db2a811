#pragma once

#include <cstddef>
#include <deque>
#include <string_view>

#include "kits/interface/GraphicsDefs.h"
#include "kits/support/SupportDefs.h"

class BTextView;

// The lines of a log in a text view, bounded whatever is written: a line
// longer than maxLineBytes is cut there (never inside a UTF-8 character)
// and ends with a mark that says so, and when the view would hold more than
// maxLines lines or maxBytes bytes the oldest lines go. The log must be the
// only writer of its view. Every method runs with the window of the view
// locked.
class TextLog {
public:
    struct Limits {
        size_t maxLines = 5000;
        size_t maxBytes = 2 << 20;
        size_t maxLineBytes = 4096;
        // When the line cap is passed, drops at least a tenth of it at once,
        // so that a flood does not trim at every line; otherwise exactly as
        // many of the oldest lines as it takes. Passing the byte cap always
        // drops at least a tenth of its bytes.
        bool dropTenths = false;
    };

    TextLog(BTextView* view, Limits limits);

    // Appends text and a line feed, in color (null: the colour of the text
    // written before), and scrolls to it. A text that holds line feeds
    // makes as many lines, each cut on its own.
    void AddLine(std::string_view text, const rgb_color* color);
    size_t CountLines() const { return lengths.size(); }
    size_t CountBytes() const { return bytes; }
    const Limits& GetLimits() const { return limits; }

    // What a cut line ends with, after its first maxLineBytes bytes or less.
    static std::string_view CutMark() { return " [line cut]"; }
    // line as a log with lines of maxLineBytes (a line feed included) shows
    // it: whole when it fits, else cut with the mark.
    static std::string CutLine(std::string_view line, size_t maxLineBytes);

private:
    // Drops the oldest lines while either cap is passed.
    void Trim();

    BTextView* view;
    Limits limits;
    // The byte length of every kept line, its line feed included.
    std::deque<int32> lengths;
    size_t bytes = 0;
};
