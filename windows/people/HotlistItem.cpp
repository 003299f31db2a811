/*
 * Draws one hotlist entry as a row of name, state and speed. DrawItem reads entry at each call, so
 * a changed entry shows once its row is drawn again.
 */
#include "windows/people/HotlistItem.h"

#include <utility>

#include "kits/interface/View.h"
#include "people/PeopleTexts.h"
#include "search/SearchTexts.h"
#include "windows/common/SearchColumns.h"
#include "windows/people/PeopleColors.h"

namespace {

// Offsets from the left edge of the row: with frame.left 10 the state text starts at 210.
constexpr float kHotlistColumnX[3] = {4, 200, 280};

} // namespace

HotlistItem::HotlistItem(HotlistEntry entry) : entry(std::move(entry)) {}

HotlistItem::~HotlistItem() = default;

std::string HotlistItem::StateText() const {
    return entry.online ? "online" : "offline";
}

std::string HotlistItem::SpeedText() const {
    // The speed means nothing while offline; the empty text makes DrawItem skip the column.
    return entry.online ? ConnectionName(entry.speed) : "";
}

void HotlistItem::DrawItem(BView* owner, BRect frame, bool /*complete*/) {
    const rgb_color background = IsSelected() ? kSelectedRowColor : owner->ViewColor();
    // This high color only fills the row and is replaced before the text is drawn.
    owner->SetHighColor(background);
    owner->SetLowColor(background);
    owner->FillRect(frame, B_SOLID_HIGH);

    const std::string texts[3] = {ShownText(entry.nick), StateText(), SpeedText()};
    owner->SetHighColor(entry.online ? kOnlineTextColor : kOfflineTextColor);
    for (size_t column = 0; column < 3; ++column) {
        if (texts[column].empty())
            continue;
        owner->MovePenTo(frame.left + kHotlistColumnX[column], frame.bottom - 2);
        owner->DrawString(texts[column].c_str());
    }
}
