#include "search/MP3.h"

#include "kits/interface/View.h"
#include "search/SearchColumns.h"

MP3::MP3(std::string_view line, const ResultFields& fields, bool shaded)
    : message(line), details(fields.details), shaded(shaded), size(fields.size),
      bitrate(fields.bitrate), frequency(fields.frequency), length(fields.length),
      nick(fields.nick), connection(fields.connection) {}

MP3::~MP3() = default;

void MP3::DrawItem(BView* owner, BRect frame, bool /*complete*/) {
    rgb_color background = owner->ViewColor();
    if (IsSelected())
        background = kSelectedRowColor;
    else if (shaded)
        background = kShadedRowColor;
    owner->SetHighColor(background);
    owner->SetLowColor(background);
    owner->FillRect(frame, B_SOLID_HIGH);

    owner->SetHighColor(kRowTextColor);
    const char* texts[kColumnCount] = {
        details.c_str(),
        size.c_str(),
        bitrate.c_str(),
        frequency.c_str(),
        length.c_str(),
        nick.c_str(),
        ConnectionName(connection),
    };
    for (size_t column = 0; column < kColumnCount; ++column) {
        owner->MovePenTo(frame.left + kColumnX[column], frame.bottom - 2);
        owner->DrawString(texts[column]);
    }
}
