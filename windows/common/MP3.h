#pragma once

#include <string>
#include <string_view>

#include "kits/interface/ListItem.h"
#include "kits/support/SupportDefs.h"
#include "search/SearchTexts.h"

class BView;

// One search result as a row of the result list: the whole line as the server
// sent it, and the column texts cut from it.
class MP3 : public BListItem {
public:
    MP3(std::string_view line, const ResultFields& fields, bool shaded);
    ~MP3() override;

    // The whole result line, as received.
    const char* GetMessage() const { return message.c_str(); }
    // The leaf name of the file.
    const char* GetDetails() const { return details.c_str(); }

    // What the row shows in a column (a ResultColumn): sizes in human
    // units, lengths as m:ss, the connection's name.
    std::string ColumnText(size_t column) const;

    // Runs on the GUI thread, under the window's lock.
    void DrawItem(BView* owner, BRect frame, bool complete) override;

    std::string message;
    std::string details;
    bool shaded;
    std::string size;
    std::string bitrate;
    std::string frequency;
    std::string length;
    std::string nick;
    int32 connection;
    // The record's place in the order of arrival, set by the list: rows
    // that sort equal stay in it.
    uint32 arrival = 0;
};
