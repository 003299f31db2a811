/*
 * Shows one user's details as a column of labels and values under a state line. AnswerMessage
 * packs a WhoisInfo into a message, and ShowAnswer unpacks it on the window thread, so the field
 * names in both must match. The constructor creates the views once; later messages only replace
 * their texts. The nick comes from the constructor, not from the answer.
 */
#include "windows/people/WhoisWindow.h"

#include <cstring>

#include "kits/app/Message.h"
#include "kits/interface/Box.h"
#include "kits/interface/Font.h"
#include "kits/interface/StringView.h"
#include "people/PeopleMessages.h"
#include "people/PeopleTexts.h"
#include "search/SearchTexts.h"
#include "server/PeopleProtocol.h"
#include "windows/common/CoveringView.h"

namespace {

constexpr float kRowHeight = 20;
constexpr float kTop = 34;

} // namespace

WhoisWindow::WhoisWindow(BRect frame, const char* nick)
    : BWindow(frame, TitleFor(nick).c_str(), B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0,
              B_CURRENT_WORKSPACE),
      nick(nick != nullptr ? nick : "") {
    const BRect bounds = Bounds();
    coveringView = AddCoveringView(this);
    stateLine = new BStringView(BRect(10, 8, bounds.right - 10, 24), "txtState", kAskingText,
                                B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
    coveringView->AddChild(stateLine);
    float labelWidth = 0;
    // The widest label decides where the value column starts, measured in the bold font the labels
    // are drawn with.
    for (const char* label : kLabels)
        labelWidth = std::max(labelWidth, be_bold_font->StringWidth(label));
    // With a widest label of 80, values start at 100 and labels end at 96.
    const float valueLeft = 10 + labelWidth + 10;
    for (size_t row = 0; row < kRowCount; row++) {
        // Rows are 20 apart from 34 down: row 0 at 34, row 1 at 54, row 8 at 194.
        const float top = kTop + kRowHeight * static_cast<float>(row);
        labels[row] = new BStringView(BRect(10, top, valueLeft - 4, top + 16), "txtLabel",
                                      kLabels[row], B_FOLLOW_LEFT | B_FOLLOW_TOP);
        labels[row]->SetFont(be_bold_font);
        values[row] = new BStringView(BRect(valueLeft, top, bounds.right - 10, top + 16),
                                      "txtValue", "", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
        coveringView->AddChild(labels[row]);
        coveringView->AddChild(values[row]);
    }
}

WhoisWindow::~WhoisWindow() = default;

std::string WhoisWindow::TitleFor(const char* nick) {
    return "Who Is " + ShownText(nick != nullptr ? nick : "");
}

std::string WhoisWindow::OfflineText(const std::string& nick) {
    return ShownText(nick) + " is not online";
}

BMessage WhoisWindow::AnswerMessage(const WhoisInfo& info) {
    BMessage answer(MSG_WHOIS_ANSWER);
    answer.AddString("level", info.level.c_str());
    // The counts are unsigned but the message field is signed, so larger values stop at INT32_MAX:
    // 3000000000 is sent as 2147483647 instead of turning negative.
    answer.AddInt32("seconds",
                    static_cast<int32>(std::min<uint32_t>(info.secondsOnline, INT32_MAX)));
    answer.AddString("channels", info.channels.c_str());
    answer.AddString("status", info.status.c_str());
    answer.AddInt32("shared", static_cast<int32>(std::min<uint32_t>(info.shared, INT32_MAX)));
    answer.AddInt32("downloads", static_cast<int32>(std::min<uint32_t>(info.downloads, INT32_MAX)));
    answer.AddInt32("uploads", static_cast<int32>(std::min<uint32_t>(info.uploads, INT32_MAX)));
    answer.AddInt32("speed", info.speed);
    answer.AddString("client", info.client.c_str());
    return answer;
}

void WhoisWindow::MessageReceived(BMessage* message) {
    switch (message->what) {
    case MSG_WHOIS_ANSWER:
        ShowAnswer(message);
        break;
    case MSG_WHOIS_OFFLINE:
        // Clears the values too, so that details from an earlier answer don't stay under a line
        // saying the user is offline.
        stateLine->SetText(OfflineText(nick).c_str());
        for (BStringView* value : values)
            value->SetText("");
        break;
    default:
        BWindow::MessageReceived(message);
        break;
    }
}

void WhoisWindow::ShowAnswer(BMessage* message) {
    // A field missing from the message reads as 0.
    auto number = [message](const char* name) {
        int32 value = 0;
        message->FindInt32(name, &value);
        return value;
    };
    const std::string channels = ShownText(message->GetString("channels", ""));
    // The order must follow kLabels, since row numbers alone tie a text to its label. A text too
    // few would still compile and leave the last row blank.
    const std::string texts[kRowCount] = {
        ShownText(message->GetString("level", "")),
        OnlineTime(static_cast<uint32_t>(std::max(number("seconds"), 0))),
        channels.empty() ? "none" : channels,
        ShownText(message->GetString("status", "")),
        std::to_string(number("shared")),
        std::to_string(number("downloads")),
        std::to_string(number("uploads")),
        ConnectionName(number("speed")),
        ShownText(message->GetString("client", "")),
    };
    for (size_t row = 0; row < kRowCount; row++)
        values[row]->SetText(texts[row].c_str());
    stateLine->SetText(("What the server says about " + ShownText(nick) + ":").c_str());
}

// The match is exact, colon included: "Level:" finds a row, "Level" gives null.
const char* WhoisWindow::ValueOf(const char* label) const {
    for (size_t row = 0; row < kRowCount; row++) {
        if (std::strcmp(kLabels[row], label) == 0)
            return values[row]->Text();
    }
    return nullptr;
}
