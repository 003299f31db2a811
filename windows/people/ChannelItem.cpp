/*
 * Draws a channel as one row of text in three fixed columns. The whole frame is filled first,
 * whatever the owner says about a complete redraw, so a highlight left from an earlier selection
 * is painted over.
 */
#include "windows/people/ChannelItem.h"

#include <utility>

#include "kits/interface/View.h"
#include "people/PeopleTexts.h"
#include "windows/common/SearchColumns.h"

namespace {

constexpr float kChannelColumnX[3] = {4, 200, 260};

} // namespace

ChannelItem::ChannelItem(std::string channel, int32 users, std::string topic)
    : channel(std::move(channel)), users(users), topic(std::move(topic)) {}

ChannelItem::~ChannelItem() = default;

void ChannelItem::DrawItem(BView* owner, BRect frame, bool /*complete*/) {
    const rgb_color background = IsSelected() ? kSelectedRowColor : owner->ViewColor();
    owner->SetHighColor(background);
    owner->SetLowColor(background);
    owner->FillRect(frame, B_SOLID_HIGH);

    owner->SetHighColor(kRowTextColor);
    const std::string texts[3] = {ShownText(channel), std::to_string(users), ShownText(topic)};
    for (size_t column = 0; column < 3; ++column) {
        // The pen sets the baseline, 2 above the row's bottom. In a row starting at x = 0 the
        // texts begin at 4, 200 and 260.
        owner->MovePenTo(frame.left + kChannelColumnX[column], frame.bottom - 2);
        owner->DrawString(texts[column].c_str());
    }
}
