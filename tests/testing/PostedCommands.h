#pragma once

// Typed commands that post what they are asked to a test's looper, as the
// message with the fields the test reads: MSG_REGISTER for a settings save
// (as PostedSettingsCommands does), MSG_FIND ("FindString"), MSG_GET
// ("GetString", "ResultLine", "OtherResultLine"...), and MSG_BROWSE_USER,
// MSG_WHOIS_USER, MSG_SHOW_MESSAGE and MSG_HOTLIST_ADD with their "nick".
// Set target before the first command.

#include <string>
#include <utility>
#include <vector>

#include "kits/app/Message.h"
#include "kits/app/Messenger.h"
#include "search/HolderCommands.h"
#include "search/SearchCommands.h"
#include "search/SearchMessages.h"
#include "search/UserCommands.h"
#include "testing/PostedSettingsCommands.h"

namespace testing_support {

class PostedCommands : public PostedSettingsCommands, public SearchCommands, public HolderCommands {
public:
    PostedCommands() = default;
    explicit PostedCommands(BMessenger target) : PostedSettingsCommands(target) {}

    void Find(const std::string& query) override {
        BMessage find(MSG_FIND);
        find.AddString("FindString", query.c_str());
        (void)target.SendMessage(&find);
    }
    void Get(const std::string& request, const std::string& resultLine,
             const std::vector<std::string>& otherResultLines) override {
        BMessage get(MSG_GET);
        get.AddString("GetString", request.c_str());
        get.AddString("ResultLine", resultLine.c_str());
        for (const std::string& line : otherResultLines)
            get.AddString("OtherResultLine", line.c_str());
        (void)target.SendMessage(&get);
    }

    void Browse(const std::string& nick) override { Ask(MSG_BROWSE_USER, nick); }
    void WhoIs(const std::string& nick) override { Ask(MSG_WHOIS_USER, nick); }
    void Converse(const std::string& nick) override { Ask(MSG_SHOW_MESSAGE, nick); }
    void AddToHotlist(const std::string& nick) override { Ask(MSG_HOTLIST_ADD, nick); }

protected:
    void Ask(uint32 what, const std::string& nick) { Ask(what, {{"nick", nick}}); }
    void Ask(uint32 what, const std::vector<std::pair<const char*, std::string>>& fields) {
        BMessage ask(what);
        for (const auto& [name, value] : fields)
            ask.AddString(name, value.c_str());
        (void)target.SendMessage(&ask);
    }
};

} // namespace testing_support
