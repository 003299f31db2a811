#include "people/BrowseTexts.h"

#include "server/PeopleProtocol.h"

std::string FormatBrowseResultLine(const BrowseEntry& entry) {
    return "\"" + entry.fileName + "\" " + entry.digest + " " + entry.size + " " + entry.bitrate +
           " " + entry.frequency + " " + entry.seconds + " " + entry.nick + " 0 0";
}
