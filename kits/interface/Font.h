#pragma once

#include <string>

#include "kits/support/String.h"
#include "kits/support/SupportDefs.h"

struct font_height {
    float ascent;
    float descent;
    float leading;
};

// Which properties of a font SetFontAndColor and SetFont apply.
enum {
    B_FONT_FAMILY_AND_STYLE = 0x00000001,
    B_FONT_SIZE = 0x00000002,
    B_FONT_SHEAR = 0x00000004,
    B_FONT_ROTATION = 0x00000008,
    B_FONT_SPACING = 0x00000010,
    B_FONT_ENCODING = 0x00000020,
    B_FONT_FACE = 0x00000040,
    B_FONT_FLAGS = 0x00000080,
    B_FONT_ALL = 0x000000ff,
};

// Where TruncateString takes characters out of a text too wide for its room.
enum {
    B_TRUNCATE_END = 0,
    B_TRUNCATE_BEGINNING = 1,
    B_TRUNCATE_MIDDLE = 2,
};

// Font faces; B_BOLD_FACE and B_ITALIC_FACE combine.
enum {
    B_ITALIC_FACE = 0x0001,
    B_UNDERSCORE_FACE = 0x0002,
    B_BOLD_FACE = 0x0020,
    B_REGULAR_FACE = 0x0040,
};

// A font: family, style, size in pixels and face. Measurements come from the
// renderer the program is linked with and may be taken on any thread.
class BFont {
public:
    // The plain font: "DejaVu Sans", 12 pixels, regular.
    BFont();
    BFont(const BFont& font) = default;
    BFont& operator=(const BFont& font) = default;

    status_t SetFamilyAndStyle(const char* family, const char* style);
    void GetFamilyAndStyle(std::string* family, std::string* style) const;
    const std::string& Family() const { return family_; }
    const std::string& Style() const { return style_; }

    void SetSize(float size) { size_ = size; }
    float Size() const { return size_; }

    // Setting B_BOLD_FACE or B_REGULAR_FACE also sets the style.
    void SetFace(uint16 face);
    uint16 Face() const { return face_; }
    bool IsBold() const { return (face_ & B_BOLD_FACE) != 0; }
    bool IsFixed() const;

    // Width in pixels of the text as drawn in this font.
    float StringWidth(const char* text) const;
    float StringWidth(const char* text, int32 length) const;
    void GetHeight(font_height* height) const;
    // Shortens inOut, when it is wider than width, to the longest text that
    // fits with an ellipsis ("\u2026") where characters were taken out
    // (whole UTF-8 characters only); a room too narrow even for the
    // ellipsis leaves the text empty.
    void TruncateString(BString* inOut, uint32 mode, float width) const;

    bool operator==(const BFont& other) const;
    bool operator!=(const BFont& other) const { return !(*this == other); }

private:
    std::string family_;
    std::string style_;
    float size_;
    uint16 face_;
};

// The desktop's three fonts: sans 12 px, sans bold 12 px, mono 12 px.
extern const BFont* be_plain_font;
extern const BFont* be_bold_font;
extern const BFont* be_fixed_font;
