#include "settings/SettingsCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A form whose every field is right, with one field changed per case.
SettingsEntries Good() {
    return {"alice", "6699", "alice@example.org", "7"};
}

struct Case {
    const char* name;
    SettingsEntries entries;
    // The one field in error and what the form says, or none.
    std::vector<SettingsProblem> problems;
};

std::string Describe(const std::vector<SettingsProblem>& problems) {
    std::string text;
    for (const SettingsProblem& p : problems)
        text += std::to_string(static_cast<int>(p.field)) + ": " + p.text + "\n";
    return text;
}

TEST(SettingsCheck, EachBadFieldIsNamedWithWhatIsWrong) {
    auto with = [](auto change) {
        SettingsEntries e = Good();
        change(e);
        return e;
    };
    using F = SettingsField;
    const Case cases[] = {
        {"all right", Good(), {}},
        {"empty port and speed are allowed",
         with([](SettingsEntries& e) { e.port = "", e.connection = ""; }),
         {}},
        {"port 0 and 65535", with([](SettingsEntries& e) { e.port = "0"; }), {}},
        {"highest port", with([](SettingsEntries& e) { e.port = "65535"; }), {}},
        {"the longest name", with([](SettingsEntries& e) { e.user = "abcdefghijklmnopqrs"; }), {}},
        {"signs inside a name", with([](SettingsEntries& e) { e.user = "a-b_c[1]~"; }), {}},
        {"empty name",
         with([](SettingsEntries& e) { e.user = ""; }),
         {{F::User, "Enter a user name"}}},
        {"name with a space",
         with([](SettingsEntries& e) { e.user = "new user"; }),
         {{F::User, "The user name may not hold spaces"}}},
        {"name with a double quote",
         with([](SettingsEntries& e) { e.user = "al\"ice"; }),
         {{F::User, "The user name may not hold quotes"}}},
        {"name with a single quote",
         with([](SettingsEntries& e) { e.user = "o'neil"; }),
         {{F::User, "The user name may not hold quotes"}}},
        {"name one too long",
         with([](SettingsEntries& e) { e.user = "abcdefghijklmnopqrst"; }),
         {{F::User, "The user name may be at most 19 characters long"}}},
        {"name with a dot",
         with([](SettingsEntries& e) { e.user = "al.ice"; }),
         {{F::User, "The user name may not hold \".\""}}},
        {"name with a percent sign",
         with([](SettingsEntries& e) { e.user = "100%"; }),
         {{F::User, "The user name may not hold \"%\""}}},
        {"name with a backslash",
         with([](SettingsEntries& e) { e.user = "a\\b"; }),
         {{F::User, "The user name may not hold \"\\\""}}},
        {"name like a channel",
         with([](SettingsEntries& e) { e.user = "#music"; }),
         {{F::User, "The user name may not start with \"#\""}}},
        {"name starting with a dash",
         with([](SettingsEntries& e) { e.user = "-x"; }),
         {{F::User, "The user name may not start with \"-\""}}},
        {"name with a byte past ASCII",
         with([](SettingsEntries& e) { e.user = "caf\xe9"; }),
         {{F::User, "The user name may hold only letters, digits and plain signs"}}},
        {"name with a control character",
         with([](SettingsEntries& e) { e.user = "a\x01"; }),
         {{F::User, "The user name may hold only letters, digits and plain signs"}}},
        {"a service's name",
         with([](SettingsEntries& e) { e.user = "OperServ"; }),
         {{F::User, "The user name \"OperServ\" is kept for the server"}}},
        {"port with letters",
         with([](SettingsEntries& e) { e.port = "abc99999"; }),
         {{F::Port, "The port must be a number from 0 to 65535"}}},
        {"port too high",
         with([](SettingsEntries& e) { e.port = "65536"; }),
         {{F::Port, "The port must be a number from 0 to 65535"}}},
        {"negative port",
         with([](SettingsEntries& e) { e.port = "-1"; }),
         {{F::Port, "The port must be a number from 0 to 65535"}}},
        {"port with a blank",
         with([](SettingsEntries& e) { e.port = " 6699"; }),
         {{F::Port, "The port must be a number from 0 to 65535"}}},
        {"port of many digits",
         with([](SettingsEntries& e) { e.port = "0000006699"; }),
         {{F::Port, "The port must be a number from 0 to 65535"}}},
        {"e-mail with a space",
         with([](SettingsEntries& e) { e.email = "alice @example.org"; }),
         {{F::Email, "The e-mail address may not hold spaces"}}},
        {"speed past the list",
         with([](SettingsEntries& e) { e.connection = "11"; }),
         {{F::Speed, "Choose a connection speed from the list"}}},
        {"speed that is no number",
         with([](SettingsEntries& e) { e.connection = "fast"; }),
         {{F::Speed, "Choose a connection speed from the list"}}},
        {"every field wrong, in the form's order",
         {"", "x", "a b", "99"},
         {{F::User, "Enter a user name"},
          {F::Port, "The port must be a number from 0 to 65535"},
          {F::Email, "The e-mail address may not hold spaces"},
          {F::Speed, "Choose a connection speed from the list"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Describe(CheckSettings(c.entries)), Describe(c.problems));
    }
}

} // namespace
