#pragma once

#include <string>
#include <string_view>

#include "kits/interface/ListItem.h"
#include "kits/support/SupportDefs.h"
#include "search/SearchTexts.h"
#include "windows/common/SearchColumns.h"

class BView;

// One search result as a row of the result list: the whole line as the server
// sent it, and the column texts cut from it. The texts keep the bytes the
// server sent (requests name files and users with them); the row shows them
// as ShownForm reads them.
class MP3 : public BListItem {
public:
    MP3(std::string_view line, const ResultFields& fields, bool shaded);
    ~MP3() override;

    // The whole result line, as received.
    const char* GetMessage() const { return message.c_str(); }
    // The leaf name of the file.
    const char* GetDetails() const { return details.c_str(); }

    // What the row shows in a column: names as the user reads them, sizes
    // in human units, lengths as m:ss, the connection's name.
    std::string ColumnText(ResultColumn column) const;
    // The folder part of the holder's path (before the last separator).
    std::string Folder() const;

    // Runs on the GUI thread, under the window's lock.
    void DrawItem(BView* owner, BRect frame, bool complete) override;

    std::string message;
    std::string details;
    bool shaded;
    std::string fileName;
    std::string digest;
    std::string size;
    std::string bitrate;
    std::string frequency;
    std::string length;
    std::string nick;
    int32 connection;
    // The record's place in the order of arrival, set by the list: rows
    // that sort equal stay in it.
    uint32 arrival = 0;
    // How many users of the list hold the same file; set by the list.
    int32 sources = 1;
    // The columns the row draws; set by the list.
    const ColumnLayout* layout = &kSearchLayout;
};
