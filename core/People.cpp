// The client's part in the messages about other users:
// ClientCore::SendHotlist and ClientCore::ActOnPeopleMessage. What they
// show is the people sink's.

#include <string>

#include "core/ClientCore.h"
#include "people/PeopleSink.h"
#include "people/PeopleTexts.h"
#include "server/MessageTypes.h"
#include "server/Napster.h"
#include "server/PeopleProtocol.h"
#include "settings/Preferences.h"

void ClientCore::SendHotlist() {
    AssertIncomingThread();
    Napster* connection = napster.load();
    if (connection == nullptr)
        return;
    // Written straight onto the connection, as the share announcements that
    // follow are, so that the server has the whole hotlist before them.
    for (const std::string& nick : prefs.GetHotlist()) {
        const auto payload = FormatNameRequest(nick);
        if (payload)
            (void)connection->SendFrame(MT_HOTLIST_ENTRY, payload->data(), payload->size());
    }
}

bool ClientCore::ActOnPeopleMessage(unsigned short type, const char* payload) {
    AssertIncomingThread();
    PeopleSink* people = seams.people;
    // A message that does not read as its type says is dropped.
    switch (type) {
    case MT_BROWSE_ENTRY:
        if (const auto entry = ParseBrowseEntry(payload); entry && people != nullptr)
            people->AddBrowseEntry(*entry);
        return true;
    case MT_BROWSE_END:
        if (const auto end = ParseBrowseEnd(payload); end && people != nullptr)
            people->EndBrowse(end->nick);
        return true;
    case MT_USER_OFFLINE:
        if (const auto nick = ParseNameNotice(payload); nick && people != nullptr)
            people->UserOffline(*nick);
        return true;
    case MT_USER_ONLINE:
        if (const auto online = ParseUserOnline(payload); online && people != nullptr)
            people->UserOnline(online->nick, online->speed);
        return true;
    case MT_PRIVATE_MESSAGE:
        if (const auto message = ParsePrivateMessage(payload); message && people != nullptr)
            people->PrivateMessageReceived(message->nick, message->text);
        return true;
    case MT_WHOIS_INFO:
        if (const auto info = ParseWhoisInfo(payload)) {
            for (const std::string& line : FormatWhoisBlock(*info))
                LogMessage(line.c_str(), LOG_STATUS);
        }
        return true;
    case MT_HOTLIST_ACK:
        return true;
    case MT_HOTLIST_REFUSED:
        if (const auto nick = ParseNameNotice(payload)) {
            const std::string line = "The server keeps no hotlist entry for " + ShownText(*nick);
            LogMessage(line.c_str(), LOG_ERROR);
        }
        return true;
    case MT_CHANNEL_LIST:
        if (people != nullptr)
            people->EndChannelList();
        return true;
    case MT_CHANNEL_LIST_ENTRY:
        if (const auto entry = ParseChannelListEntry(payload); entry && people != nullptr)
            people->AddChannel(*entry);
        return true;
    case MT_JOIN_ACK:
        if (const auto channel = ParseNameNotice(payload); channel && people != nullptr)
            people->ChannelJoined(*channel);
        return true;
    case MT_CHANNEL_JOINED:
    case MT_CHANNEL_MEMBER:
        if (const auto member = ParseChannelMember(payload); member && people != nullptr)
            people->ChannelMemberSeen(*member, type == MT_CHANNEL_JOINED);
        return true;
    case MT_CHANNEL_PARTED:
        if (const auto member = ParseChannelMember(payload); member && people != nullptr)
            people->ChannelMemberLeft(*member);
        return true;
    case MT_CHANNEL_MEMBERS_END:
        return true;
    case MT_CHANNEL_TOPIC:
        if (const auto topic = ParseChannelTopic(payload); topic && people != nullptr)
            people->ChannelTopicSet(*topic);
        return true;
    case MT_CHANNEL_MESSAGE:
        if (const auto message = ParseChannelMessage(payload); message && people != nullptr)
            people->ChannelSaid(*message);
        return true;
    case MT_PART:
        if (const auto channel = ParseNameNotice(payload); channel && people != nullptr)
            people->ChannelParted(*channel);
        return true;
    default:
        return false;
    }
}
