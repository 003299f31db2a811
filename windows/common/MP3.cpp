#include "windows/common/MP3.h"

#include "kits/interface/View.h"
#include "kits/support/String.h"
#include "kits/support/TextEncoding.h"
#include "windows/common/SearchColumns.h"

MP3::MP3(std::string_view line, const ResultFields& fields, bool shaded)
    : message(line), details(fields.details), shaded(shaded), fileName(fields.fileName),
      digest(fields.digest), size(fields.size), bitrate(fields.bitrate),
      frequency(fields.frequency), length(fields.length), nick(fields.nick),
      connection(fields.connection) {}

MP3::~MP3() = default;

std::string MP3::Folder() const {
    const size_t separator = fileName.find_last_of("\\/");
    return separator == std::string::npos ? std::string() : fileName.substr(0, separator);
}

std::string MP3::ColumnText(ResultColumn column) const {
    switch (column) {
    case kNameColumn:
        return ShownForm(details);
    case kSizeColumn:
        return FormatSize(size);
    case kBitrateColumn:
        return bitrate;
    case kFrequencyColumn:
        return frequency;
    case kLengthColumn:
        return FormatLength(length);
    case kNickColumn:
        return ShownForm(nick);
    case kConnectionColumn:
        return ConnectionName(connection);
    case kSourcesColumn:
        return std::to_string(sources);
    case kFolderColumn:
        return ShownForm(Folder());
    }
    return std::string();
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
    for (size_t slot = 0; slot < layout->count; ++slot) {
        const float left = frame.left + layout->x[slot];
        const float end = frame.left + layout->TextEnd(slot, frame.right - frame.left);
        BString text(ColumnText(layout->columns[slot]).c_str());
        font.TruncateString(&text, B_TRUNCATE_END, end - left);
        if (text.IsEmpty())
            continue;
        owner->MovePenTo(left, frame.bottom - 2);
        owner->DrawString(text.String());
    }
}
