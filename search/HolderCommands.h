#pragma once

#include <string>

// What the search window may ask about a result's holder, by name: the
// people commands it uses. Each runs on the caller's thread (a window's) and
// returns at once; a name that is not one is passed over.
class HolderCommands {
public:
    virtual ~HolderCommands() = default;

    // Opens (or brings forward) the user's browse window, which asks for
    // the list of files.
    virtual void Browse(const std::string& nick) = 0;
    // The same for a holder whose connection-speed code the caller knows
    // (a search result's), which the browse window shows.
    virtual void BrowseAtSpeed(const std::string& nick, int speed) {
        (void)speed;
        Browse(nick);
    }
    // Asks the server who the user is; the answer goes to the log and to a
    // "Who Is <nick>" window.
    virtual void WhoIs(const std::string& nick) = 0;
    // Opens (or brings forward) the conversation with the user.
    virtual void Converse(const std::string& nick) = 0;
    // Adds the user to the hotlist.
    virtual void AddToHotlist(const std::string& nick) = 0;
};
