#include "kits/tracker/PanelEntryItem.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kits/interface/View.h"

namespace kits {

namespace {

constexpr float kRowHeight = 20;
constexpr float kGlyphLeft = 6;
constexpr float kNameLeft = 28;
constexpr float kRightMargin = 8;

// The longest head of text that fits width when "..." follows it, with the
// dots; text itself when it fits.
std::string Fitted(BView* owner, const std::string& text, float width) {
    if (owner->StringWidth(text.c_str()) <= width)
        return text;
    std::string head = text;
    while (!head.empty()) {
        head.pop_back();
        std::string candidate = head + "...";
        if (owner->StringWidth(candidate.c_str()) <= width)
            return candidate;
    }
    return std::string();
}

} // namespace

PanelEntryItem::PanelEntryItem(const entry_ref& ref, std::string name, std::string path, Kind kind,
                               std::string target)
    : ref_(ref), name_(std::move(name)), path_(std::move(path)), kind_(kind),
      target_(std::move(target)) {}

PanelEntryItem::~PanelEntryItem() = default;

const char* PanelEntryItem::KindText() const {
    switch (kind_) {
    case Folder:
        return "Folder";
    case Volume:
        return "Volume";
    case FolderLink:
        return "Link to folder";
    case Link:
        return "Link";
    case Audio:
        return "MP3 audio";
    case File:
        break;
    }
    return "File";
}

void PanelEntryItem::Update(BView* owner, const BFont* font) {
    BListItem::Update(owner, font);
    float textHeight = 14;
    if (font != nullptr) {
        font_height height;
        font->GetHeight(&height);
        textHeight = std::ceil(height.ascent + height.descent);
        baselineOffset_ = std::ceil(height.ascent);
    }
    const float rowHeight = std::max(kRowHeight, textHeight + 6);
    baselineOffset_ += std::floor((rowHeight - textHeight) / 2);
    SetHeight(rowHeight);
}

void PanelEntryItem::DrawItem(BView* owner, BRect frame, bool complete) {
    const rgb_color background =
        IsSelected() ? ui_color(B_MENU_SELECTION_BACKGROUND_COLOR) : owner->ViewColor();
    if (IsSelected() || complete) {
        owner->SetHighColor(background);
        owner->SetLowColor(background);
        owner->FillRect(frame);
    }
    const float glyphTop = frame.top + std::floor((frame.Height() - 13) / 2);
    DrawGlyph(owner, BRect(frame.left + kGlyphLeft, glyphTop, frame.left + kGlyphLeft + 15,
                           glyphTop + 13));

    const float baseline = frame.top + baselineOffset_;
    const char* kind = KindText();
    const float kindWidth = owner->StringWidth(kind);
    const float kindLeft = frame.right - kRightMargin - kindWidth;
    const rgb_color text = IsSelected() ? make_color(255, 255, 255) : make_color(0, 0, 0);
    const rgb_color dim = IsSelected() ? make_color(230, 236, 255) : make_color(110, 110, 110);

    owner->SetHighColor(text);
    const std::string name = Fitted(owner, name_, kindLeft - 16 - (frame.left + kNameLeft));
    owner->DrawString(name.c_str(), BPoint(frame.left + kNameLeft, baseline));
    owner->SetHighColor(dim);
    owner->DrawString(kind, BPoint(kindLeft, baseline));
}

void PanelEntryItem::DrawGlyph(BView* owner, BRect box) const {
    const float l = box.left;
    const float t = box.top;
    switch (kind_) {
    case Folder:
    case FolderLink: {
        const rgb_color fill = make_color(240, 200, 100);
        const rgb_color edge = make_color(176, 132, 48);
        owner->SetHighColor(fill);
        owner->FillRect(BRect(l, t, l + 6, t + 2));
        owner->FillRect(BRect(l, t + 2, l + 15, t + 13));
        owner->SetHighColor(edge);
        owner->StrokeRect(BRect(l, t + 2, l + 15, t + 13));
        owner->StrokeLine(BPoint(l, t), BPoint(l + 6, t));
        owner->StrokeLine(BPoint(l, t), BPoint(l, t + 2));
        owner->StrokeLine(BPoint(l + 6, t), BPoint(l + 7, t + 2));
        break;
    }
    case Volume: {
        owner->SetHighColor(make_color(196, 198, 206));
        owner->FillRect(BRect(l, t + 3, l + 15, t + 12));
        owner->SetHighColor(make_color(110, 112, 124));
        owner->StrokeRect(BRect(l, t + 3, l + 15, t + 12));
        owner->SetHighColor(make_color(60, 180, 80));
        owner->FillRect(BRect(l + 11, t + 9, l + 13, t + 10));
        break;
    }
    case Link:
    case Audio:
    case File: {
        owner->SetHighColor(make_color(255, 255, 255));
        owner->FillRect(BRect(l + 2, t, l + 13, t + 13));
        owner->SetHighColor(make_color(128, 128, 136));
        owner->StrokeRect(BRect(l + 2, t, l + 13, t + 13));
        if (kind_ == Audio) {
            owner->SetHighColor(make_color(52, 96, 196));
            owner->FillRect(BRect(l + 5, t + 8, l + 7, t + 10));
            owner->StrokeLine(BPoint(l + 7, t + 3), BPoint(l + 7, t + 9));
            owner->StrokeLine(BPoint(l + 7, t + 3), BPoint(l + 10, t + 4));
        } else {
            owner->SetHighColor(make_color(180, 180, 188));
            for (float y = t + 4; y <= t + 10; y += 3)
                owner->StrokeLine(BPoint(l + 5, y), BPoint(l + 10, y));
        }
        break;
    }
    }
    if (kind_ == FolderLink || kind_ == Link) {
        // The corner arrow that marks a link.
        owner->SetHighColor(make_color(255, 255, 255));
        owner->FillRect(BRect(l, t + 8, l + 5, t + 13));
        owner->SetHighColor(make_color(40, 40, 40));
        owner->StrokeRect(BRect(l, t + 8, l + 5, t + 13));
        owner->StrokeLine(BPoint(l + 1, t + 12), BPoint(l + 4, t + 9));
        owner->StrokeLine(BPoint(l + 2, t + 9), BPoint(l + 4, t + 9));
        owner->StrokeLine(BPoint(l + 4, t + 9), BPoint(l + 4, t + 11));
    }
}

} // namespace kits
