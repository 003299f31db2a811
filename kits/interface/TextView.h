#pragma once

#include <string>
#include <vector>

#include "kits/interface/View.h"
#include "kits/support/SupportDefs.h"

// The style of the text from offset up to the next run's offset.
struct text_style_run {
    int32 offset;
    BFont font;
    rgb_color color;
};

// A run of text in one font and colour, as StyledRuns reports it.
struct text_styled_run {
    std::string text;
    BFont font;
    rgb_color color;
};

// A multi-line text with styled runs. Offsets are in bytes. The insertion
// point is the selection's start; Insert(text) puts text there and moves
// the insertion point after it. Selections the user makes on the screen do
// not move it.
class BTextView : public BView {
public:
    // textRect is in the view's own coordinates: the text is laid out from
    // its left top, wrapped at its width.
    BTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode, uint32 flags);
    BTextView(BRect frame, const char* name, BRect textRect, const BFont* initialFont,
              const rgb_color* initialColor, uint32 resizingMode, uint32 flags);
    ~BTextView() override;

    void SetText(const char* text);
    void SetText(const char* text, int32 length);
    void Insert(const char* text);
    void Insert(const char* text, int32 length);
    void Insert(int32 offset, const char* text, int32 length);
    // Removes the bytes from start up to finish.
    void Delete(int32 start, int32 finish);
    // Removes the selection.
    void Delete();
    const char* Text() const { return text_.c_str(); }
    int32 TextLength() const { return static_cast<int32>(text_.size()); }
    void GetText(int32 offset, int32 length, char* buffer) const;
    char ByteAt(int32 offset) const;
    int32 CountLines() const;

    void Select(int32 start, int32 finish);
    void SelectAll();
    void GetSelection(int32* start, int32* finish) const;
    // Asks the renderer to scroll the insertion point into view.
    void ScrollToSelection();
    void ScrollToOffset(int32 offset);

    void MakeEditable(bool editable = true);
    bool IsEditable() const { return editable_; }
    void MakeSelectable(bool selectable = true);
    bool IsSelectable() const { return selectable_; }
    void SetWordWrap(bool wrap);
    bool DoesWordWrap() const { return wordWrap_; }
    void SetAlignment(alignment flag);
    alignment Alignment() const { return alignment_; }
    void SetAutoindent(bool state);
    bool DoesAutoindent() const { return autoindent_; }
    void MakeResizable(bool resize, BView* resizeView = nullptr);
    bool IsResizable() const { return resizable_; }
    void SetTextRect(BRect rect);
    BRect TextRect() const { return textRect_; }
    // Shows every typed character as a bullet (for passwords).
    void HideTyping(bool enabled);
    bool IsTypingHidden() const { return typingHidden_; }
    void SetMaxBytes(int32 max) { maxBytes_ = max; }
    int32 MaxBytes() const { return maxBytes_; }

    // A stylable view keeps a font and colour per run; otherwise one style
    // covers the whole text.
    void SetStylable(bool stylable);
    bool IsStylable() const { return stylable_; }
    // Applies the parts of font named by mode (B_FONT_ALL, B_FONT_SIZE, ...;
    // none when font is null or mode is 0) and color (when not null) to the
    // selection and to the text inserted next. A view that is not stylable
    // applies them to all its text.
    void SetFontAndColor(const BFont* font, uint32 mode = B_FONT_ALL,
                         const rgb_color* color = nullptr);
    void SetFontAndColor(int32 start, int32 finish, const BFont* font, uint32 mode = B_FONT_ALL,
                         const rgb_color* color = nullptr);
    void GetFontAndColor(int32 offset, BFont* font, rgb_color* color = nullptr) const;
    void SetFont(const BFont* font, uint32 properties = B_FONT_ALL) override;

    // The text cut into runs of one font and colour, in order; neighbouring
    // runs always differ in style.
    std::vector<text_styled_run> StyledRuns() const;

    // For the renderers. The runs as offsets; the first starts at 0.
    const std::vector<text_style_run>& StyleRuns() const { return runs_; }
    // Grows with every change that is not an append at the end or a removal
    // of whole lines from the start, so that a renderer that copied the text
    // so far knows whether to start over.
    uint32 EditCount() const { return editCount_; }
    // Whole lines (and their bytes) removed from the start so far: a
    // renderer drops as many lines from the front of what it copied.
    uint32 TrimmedLines() const { return trimmedLines_; }
    uint64 TrimmedBytes() const { return trimmedBytes_; }
    uint32 ScrollRequests() const { return scrollRequests_; }
    // The style the next inserted text gets.
    const text_style_run& InsertStyle() const { return nullStyle_; }

private:
    void ApplyStyle(int32 start, int32 finish, const BFont* font, uint32 mode,
                    const rgb_color* color);
    void NormaliseRuns();
    void InsertStyled(int32 offset, const char* text, int32 length, const text_style_run& style);
    // Removes the first length bytes, which end a line.
    void TrimLines(int32 length);

    std::string text_;
    std::vector<text_style_run> runs_;
    text_style_run nullStyle_;
    BRect textRect_;
    int32 selStart_ = 0;
    int32 selEnd_ = 0;
    bool editable_ = true;
    bool selectable_ = true;
    bool wordWrap_ = true;
    bool autoindent_ = false;
    bool resizable_ = false;
    bool stylable_ = false;
    bool typingHidden_ = false;
    alignment alignment_ = B_ALIGN_LEFT;
    int32 maxBytes_ = INT32_MAX;
    uint32 editCount_ = 0;
    uint32 trimmedLines_ = 0;
    uint64 trimmedBytes_ = 0;
    uint32 scrollRequests_ = 0;
};
