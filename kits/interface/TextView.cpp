#include "kits/interface/TextView.h"

#include <algorithm>
#include <cstring>

namespace {

bool SameStyle(const text_style_run& a, const text_style_run& b) {
    return a.font == b.font && a.color == b.color;
}

void ApplyFont(BFont* target, const BFont& font, uint32 mode) {
    if ((mode & B_FONT_FAMILY_AND_STYLE) != 0) {
        target->SetFamilyAndStyle(font.Family().c_str(), font.Style().c_str());
        target->SetFace(font.Face());
    }
    if ((mode & B_FONT_SIZE) != 0)
        target->SetSize(font.Size());
    if ((mode & B_FONT_FACE) != 0)
        target->SetFace(font.Face());
}

} // namespace

BTextView::BTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode,
                     uint32 flags)
    : BTextView(frame, name, textRect, nullptr, nullptr, resizingMode, flags) {}

BTextView::BTextView(BRect frame, const char* name, BRect textRect, const BFont* initialFont,
                     const rgb_color* initialColor, uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags), textRect_(textRect) {
    if (initialFont != nullptr)
        BView::SetFont(initialFont);
    GetFont(&nullStyle_.font);
    nullStyle_.offset = 0;
    nullStyle_.color = initialColor != nullptr ? *initialColor : make_color(0, 0, 0);
    runs_.push_back(nullStyle_);
}

BTextView::~BTextView() = default;

void BTextView::SetText(const char* text) {
    SetText(text, text != nullptr ? static_cast<int32>(std::strlen(text)) : 0);
}

void BTextView::SetText(const char* text, int32 length) {
    text_.assign(text != nullptr ? text : "", text != nullptr ? static_cast<size_t>(length) : 0);
    if (static_cast<int32>(text_.size()) > maxBytes_)
        text_.resize(static_cast<size_t>(maxBytes_));
    nullStyle_.offset = 0;
    runs_.assign(1, nullStyle_);
    selStart_ = selEnd_ = TextLength();
    editCount_++;
    Invalidate();
}

void BTextView::Insert(const char* text) {
    if (text != nullptr)
        Insert(text, static_cast<int32>(std::strlen(text)));
}

void BTextView::Insert(const char* text, int32 length) {
    if (text == nullptr || length <= 0)
        return;
    const int32 at = selStart_;
    InsertStyled(at, text, length, nullStyle_);
    selStart_ = selEnd_ = std::min(at + length, TextLength());
}

void BTextView::Insert(int32 offset, const char* text, int32 length) {
    if (text == nullptr || length <= 0)
        return;
    offset = std::clamp(offset, 0, TextLength());
    // Text put in elsewhere than at the insertion point takes the style of
    // the text it follows.
    text_style_run style = nullStyle_;
    if (offset != selStart_ && TextLength() > 0)
        GetFontAndColor(std::max(offset - 1, 0), &style.font, &style.color);
    InsertStyled(offset, text, length, style);
}

void BTextView::InsertStyled(int32 offset, const char* text, int32 length,
                             const text_style_run& style) {
    length = std::min(length, maxBytes_ - TextLength());
    if (length <= 0)
        return;
    const bool append = offset == TextLength();
    text_.insert(static_cast<size_t>(offset), text, static_cast<size_t>(length));
    text_style_run run = style;
    run.offset = offset;
    if (append) {
        // The common case, a log growing at its end, stays cheap.
        if (!SameStyle(runs_.back(), run)) {
            if (runs_.back().offset == offset)
                runs_.back() = run;
            else
                runs_.push_back(run);
        }
    } else {
        // Split the run that holds offset, shift the rest, put the new run in.
        auto after =
            std::upper_bound(runs_.begin(), runs_.end(), offset,
                             [](int32 value, const text_style_run& r) { return value < r.offset; });
        text_style_run tail = *(after - 1);
        tail.offset = offset + length;
        for (auto it = after; it != runs_.end(); ++it)
            it->offset += length;
        after = runs_.insert(after, tail);
        runs_.insert(after, run);
        NormaliseRuns();
        editCount_++;
    }
    if (selStart_ > offset || (selStart_ == offset && !append)) {
        if (selStart_ > offset)
            selStart_ += length;
        if (selEnd_ >= offset)
            selEnd_ += length;
    }
    if (selEnd_ > TextLength())
        selEnd_ = TextLength();
    Invalidate();
}

void BTextView::Delete(int32 start, int32 finish) {
    start = std::clamp(start, 0, TextLength());
    finish = std::clamp(finish, start, TextLength());
    if (start == finish)
        return;
    const int32 length = finish - start;
    if (start == 0 && text_[static_cast<size_t>(finish - 1)] == '\n') {
        TrimLines(length);
        return;
    }
    text_.erase(static_cast<size_t>(start), static_cast<size_t>(length));
    for (text_style_run& run : runs_) {
        if (run.offset >= finish)
            run.offset -= length;
        else if (run.offset > start)
            run.offset = start;
    }
    NormaliseRuns();
    auto adjust = [&](int32 offset) {
        if (offset >= finish)
            return offset - length;
        return std::min(offset, start);
    };
    selStart_ = adjust(selStart_);
    selEnd_ = adjust(selEnd_);
    editCount_++;
    Invalidate();
}

void BTextView::TrimLines(int32 length) {
    // A log dropping its oldest lines: moves, no copies, and the renderer
    // keeps what it copied of the rest.
    trimmedLines_ += static_cast<uint32>(std::count(text_.begin(), text_.begin() + length, '\n'));
    trimmedBytes_ += static_cast<uint64>(length);
    text_.erase(0, static_cast<size_t>(length));
    auto holder =
        std::upper_bound(runs_.begin(), runs_.end(), length,
                         [](int32 value, const text_style_run& r) { return value < r.offset; }) -
        1;
    runs_.erase(runs_.begin(), holder);
    for (text_style_run& run : runs_)
        run.offset = std::max(run.offset - length, 0);
    auto adjust = [&](int32 offset) { return std::max(offset - length, 0); };
    selStart_ = adjust(selStart_);
    selEnd_ = adjust(selEnd_);
    Invalidate();
}

void BTextView::Delete() {
    Delete(selStart_, selEnd_);
}

void BTextView::GetText(int32 offset, int32 length, char* buffer) const {
    if (buffer == nullptr)
        return;
    offset = std::clamp(offset, 0, TextLength());
    length = std::clamp(length, 0, TextLength() - offset);
    std::memcpy(buffer, text_.data() + offset, static_cast<size_t>(length));
    buffer[length] = '\0';
}

char BTextView::ByteAt(int32 offset) const {
    if (offset < 0 || offset >= TextLength())
        return '\0';
    return text_[static_cast<size_t>(offset)];
}

int32 BTextView::CountLines() const {
    return static_cast<int32>(std::count(text_.begin(), text_.end(), '\n')) + 1;
}

void BTextView::Select(int32 start, int32 finish) {
    selStart_ = std::clamp(start, 0, TextLength());
    selEnd_ = std::clamp(finish, selStart_, TextLength());
    ModelChanged();
}

void BTextView::SelectAll() {
    Select(0, TextLength());
}

void BTextView::GetSelection(int32* start, int32* finish) const {
    if (start != nullptr)
        *start = selStart_;
    if (finish != nullptr)
        *finish = selEnd_;
}

void BTextView::ScrollToSelection() {
    scrollRequests_++;
    ModelChanged();
}

void BTextView::ScrollToOffset(int32) {
    ScrollToSelection();
}

void BTextView::MakeEditable(bool editable) {
    editable_ = editable;
    ModelChanged();
}

void BTextView::MakeSelectable(bool selectable) {
    selectable_ = selectable;
    ModelChanged();
}

void BTextView::SetWordWrap(bool wrap) {
    wordWrap_ = wrap;
    ModelChanged();
}

void BTextView::SetAlignment(alignment flag) {
    alignment_ = flag;
    ModelChanged();
}

void BTextView::SetAutoindent(bool state) {
    autoindent_ = state;
}

void BTextView::MakeResizable(bool resize, BView*) {
    resizable_ = resize;
}

void BTextView::SetTextRect(BRect rect) {
    textRect_ = rect;
    ModelChanged();
}

void BTextView::HideTyping(bool enabled) {
    typingHidden_ = enabled;
    ModelChanged();
}

void BTextView::SetStylable(bool stylable) {
    stylable_ = stylable;
}

void BTextView::SetFontAndColor(const BFont* font, uint32 mode, const rgb_color* color) {
    if (!stylable_)
        SetFontAndColor(0, TextLength(), font, mode, color);
    else if (selStart_ < selEnd_)
        SetFontAndColor(selStart_, selEnd_, font, mode, color);
    if (font != nullptr && mode != 0)
        ApplyFont(&nullStyle_.font, *font, mode);
    if (color != nullptr)
        nullStyle_.color = *color;
}

void BTextView::SetFontAndColor(int32 start, int32 finish, const BFont* font, uint32 mode,
                                const rgb_color* color) {
    start = std::clamp(start, 0, TextLength());
    finish = std::clamp(finish, start, TextLength());
    if (start == finish || ((font == nullptr || mode == 0) && color == nullptr))
        return;
    ApplyStyle(start, finish, font, mode, color);
}

void BTextView::ApplyStyle(int32 start, int32 finish, const BFont* font, uint32 mode,
                           const rgb_color* color) {
    auto splitAt = [this](int32 offset) {
        auto after =
            std::upper_bound(runs_.begin(), runs_.end(), offset,
                             [](int32 value, const text_style_run& r) { return value < r.offset; });
        if ((after - 1)->offset == offset)
            return;
        text_style_run piece = *(after - 1);
        piece.offset = offset;
        runs_.insert(after, piece);
    };
    splitAt(start);
    if (finish < TextLength())
        splitAt(finish);
    for (text_style_run& run : runs_) {
        if (run.offset < start || run.offset >= finish)
            continue;
        if (font != nullptr && mode != 0)
            ApplyFont(&run.font, *font, mode);
        if (color != nullptr)
            run.color = *color;
    }
    NormaliseRuns();
    editCount_++;
    Invalidate();
}

void BTextView::NormaliseRuns() {
    // Drops runs that cover no text and merges neighbours of one style.
    std::vector<text_style_run> merged;
    merged.reserve(runs_.size());
    for (size_t i = 0; i < runs_.size(); i++) {
        const int32 start = runs_[i].offset;
        const int32 end = i + 1 < runs_.size() ? runs_[i + 1].offset : TextLength();
        const bool last = i + 1 == runs_.size();
        if (end <= start && !(last && merged.empty()))
            continue;
        if (!merged.empty() && SameStyle(merged.back(), runs_[i]))
            continue;
        merged.push_back(runs_[i]);
    }
    merged.front().offset = 0;
    runs_.swap(merged);
}

void BTextView::GetFontAndColor(int32 offset, BFont* font, rgb_color* color) const {
    auto after =
        std::upper_bound(runs_.begin(), runs_.end(), offset,
                         [](int32 value, const text_style_run& r) { return value < r.offset; });
    const text_style_run& run = *(after - 1);
    if (font != nullptr)
        *font = run.font;
    if (color != nullptr)
        *color = run.color;
}

void BTextView::SetFont(const BFont* font, uint32 properties) {
    BView::SetFont(font, properties);
    if (!stylable_ && font != nullptr)
        SetFontAndColor(font, properties, nullptr);
}

std::vector<text_styled_run> BTextView::StyledRuns() const {
    std::vector<text_styled_run> result;
    for (size_t i = 0; i < runs_.size(); i++) {
        const int32 start = runs_[i].offset;
        const int32 end = i + 1 < runs_.size() ? runs_[i + 1].offset : TextLength();
        if (end <= start)
            continue;
        std::string piece =
            text_.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
        if (!result.empty() && result.back().font == runs_[i].font &&
            result.back().color == runs_[i].color) {
            result.back().text += piece;
            continue;
        }
        result.push_back(text_styled_run{std::move(piece), runs_[i].font, runs_[i].color});
    }
    return result;
}
