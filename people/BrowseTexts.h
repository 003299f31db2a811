#pragma once

#include <string>

struct BrowseEntry;

// A file of a browsed user's list as the search window's result line
// (type 201): "<file name>" <digest> <size> <bitrate> <frequency> <seconds>
// <nick> <address> <speed>. The list carries neither the holder's address
// nor its speed: both are 0, so the row's connection reads "unknown" and a
// download request made from it names the holder as a search result's does.
std::string FormatBrowseResultLine(const BrowseEntry& entry);
