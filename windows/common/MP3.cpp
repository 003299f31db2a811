#include "windows/common/MP3.h"

#include "kits/interface/View.h"
#include "kits/support/String.h"
#include "windows/common/SearchColumns.h"

MP3::MP3(std::string_view line, const ResultFields& fields, bool shaded)
    : message(line), details(fields.details), shaded(shaded), size(fields.size),
      bitrate(fields.bitrate), frequency(fields.frequency), length(fields.length),
      nick(fields.nick), connection(fields.connection) {}

MP3::~MP3() = default;

std::string MP3::ColumnText(size_t column) const {
    switch (column) {
    case kNameColumn:
        return details;
    case kSizeColumn:
        return FormatSize(size);
    case kBitrateColumn:
        return bitrate;
    case kFrequencyColumn:
        return frequency;
    case kLengthColumn:
        return FormatLength(length);
    case kNickColumn:
        return nick;
    case kConnectionColumn:
        return ConnectionName(connection);
    default:
        return std::string();
    }
}

void MP3::DrawItem(BView* owner, BRect frame, bool /*complete*/) {
    rgb_color background = owner->ViewColor();
    if (IsSelected())
        background = kSelectedRowColor;
    else if (shaded)
        background = kShadedRowColor;
    owner->SetHighColor(background);
    owner->SetLowColor(background);
    owner->FillRect(frame, B_SOLID_HIGH);

    owner->SetHighColor(IsSelected() ? kSelectedTextColor : kRowTextColor);
    BFont font;
    owner->GetFont(&font);
    for (size_t column = 0; column < kColumnCount; ++column) {
        const float left = frame.left + kColumnX[column];
        const float end = frame.left + ColumnTextEnd(column, frame.right - frame.left);
        BString text(ColumnText(column).c_str());
        font.TruncateString(&text, B_TRUNCATE_END, end - left);
        if (text.IsEmpty())
            continue;
        owner->MovePenTo(left, frame.bottom - 2);
        owner->DrawString(text.String());
    }
}
