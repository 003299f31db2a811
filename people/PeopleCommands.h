#pragma once

#include <string>

#include "search/HolderCommands.h"

// What the people windows ask of the client: the commands about a user the
// search window uses, and the hotlist's, the conversations' and the
// channels'. Each runs on the caller's thread (a window's, which may hold
// its own lock) and returns at once; a name or channel that cannot be one
// is passed over.
class PeopleCommands : public HolderCommands {
public:
    // Takes the user off the hotlist.
    virtual void RemoveFromHotlist(const std::string& nick) = 0;
    // Sends text to the user as a private message.
    virtual void SendPrivate(const std::string& nick, const std::string& text) = 0;
    // Asks the server for the list of channels again.
    virtual void ListChannels() = 0;
    // Joins channel, or brings its window forward when it is joined already.
    virtual void JoinChannel(const std::string& channel) = 0;
    // Leaves channel: its window has closed.
    virtual void PartChannel(const std::string& channel) = 0;
    // Says text in channel.
    virtual void SayInChannel(const std::string& channel, const std::string& text) = 0;
};
