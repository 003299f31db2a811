#pragma once

#include <string>
#include <vector>

// What the search window asks of the client. Each runs on the caller's
// thread (the search window's) and returns at once.
class SearchCommands {
public:
    virtual ~SearchCommands() = default;

    // Sends query (a text CreateFindString made); it replaces a search that
    // runs.
    virtual void Find(const std::string& query) = 0;
    // Asks for the file of resultLine; request is its download request
    // ("nick \"file\""), and otherResultLines are the other holders' lines
    // of the same file.
    virtual void Get(const std::string& request, const std::string& resultLine,
                     const std::vector<std::string>& otherResultLines) = 0;
};
