#include "kits/interface/Font.h"

#include <cstring>
#include <string>
#include <vector>

#include "kits/interface/Renderer.h"

namespace {

const char* const kSansFamily = "DejaVu Sans";
const char* const kMonoFamily = "DejaVu Sans Mono";

BFont MakeFont(const char* family, const char* style, uint16 face) {
    BFont font;
    font.SetFamilyAndStyle(family, style);
    font.SetFace(face);
    return font;
}

const BFont sPlainFont = MakeFont(kSansFamily, "Book", B_REGULAR_FACE);
const BFont sBoldFont = MakeFont(kSansFamily, "Bold", B_BOLD_FACE);
const BFont sFixedFont = MakeFont(kMonoFamily, "Book", B_REGULAR_FACE);

} // namespace

const BFont* be_plain_font = &sPlainFont;
const BFont* be_bold_font = &sBoldFont;
const BFont* be_fixed_font = &sFixedFont;

BFont::BFont() : family_(kSansFamily), style_("Book"), size_(12), face_(B_REGULAR_FACE) {}

status_t BFont::SetFamilyAndStyle(const char* family, const char* style) {
    if (family != nullptr)
        family_ = family;
    if (style != nullptr) {
        style_ = style;
        face_ = std::strstr(style, "Bold") != nullptr ? B_BOLD_FACE : B_REGULAR_FACE;
        if (std::strstr(style, "Oblique") != nullptr || std::strstr(style, "Italic") != nullptr)
            face_ = static_cast<uint16>((face_ & B_BOLD_FACE) | B_ITALIC_FACE);
    }
    return B_OK;
}

void BFont::GetFamilyAndStyle(std::string* family, std::string* style) const {
    if (family != nullptr)
        *family = family_;
    if (style != nullptr)
        *style = style_;
}

void BFont::SetFace(uint16 face) {
    face_ = face;
    const bool bold = (face & B_BOLD_FACE) != 0;
    const bool italic = (face & B_ITALIC_FACE) != 0;
    if (bold && italic)
        style_ = "Bold Oblique";
    else if (bold)
        style_ = "Bold";
    else if (italic)
        style_ = "Oblique";
    else
        style_ = "Book";
}

bool BFont::IsFixed() const {
    return family_.find("Mono") != std::string::npos;
}

float BFont::StringWidth(const char* text) const {
    if (text == nullptr)
        return 0;
    return StringWidth(text, static_cast<int32>(std::strlen(text)));
}

float BFont::StringWidth(const char* text, int32 length) const {
    if (text == nullptr || length <= 0)
        return 0;
    return kits::CurrentRenderer().StringWidth(*this, text, length);
}

void BFont::GetHeight(font_height* height) const {
    if (height != nullptr)
        kits::CurrentRenderer().GetHeight(*this, height);
}

bool BFont::operator==(const BFont& other) const {
    return family_ == other.family_ && style_ == other.style_ && size_ == other.size_ &&
           face_ == other.face_;
}

void BFont::TruncateString(BString* inOut, uint32 mode, float width) const {
    if (inOut == nullptr || StringWidth(inOut->String()) <= width)
        return;
    const std::string text = inOut->String();
    // The byte offsets where characters start, and the end.
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); i++) {
        if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80)
            starts.push_back(i);
    }
    const size_t count = starts.size();
    starts.push_back(text.size());
    static constexpr const char* kEllipsis = "\u2026";
    // The text keeping kept characters, placed as mode says.
    auto shortened = [&](size_t kept) {
        size_t head = kept;
        if (mode == B_TRUNCATE_BEGINNING)
            head = 0;
        else if (mode == B_TRUNCATE_MIDDLE)
            head = (kept + 1) / 2;
        const size_t tail = kept - head;
        return text.substr(0, starts[head]) + kEllipsis + text.substr(starts[count - tail]);
    };
    size_t low = 0;
    size_t high = count;
    if (StringWidth(shortened(0).c_str()) > width) {
        inOut->SetTo("");
        return;
    }
    // The longest that fits: low always fits, high never does.
    while (high - low > 1) {
        const size_t middle = (low + high) / 2;
        if (StringWidth(shortened(middle).c_str()) <= width)
            low = middle;
        else
            high = middle;
    }
    inOut->SetTo(shortened(low).c_str());
}
