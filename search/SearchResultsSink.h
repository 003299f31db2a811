#pragma once

// Where the results of a search go: the search window while one is open.
class SearchResultsSink {
public:
    virtual ~SearchResultsSink() = default;

    // Runs on the incoming thread: one result line as the server sent it.
    virtual void AddResult(const char* line) = 0;
    // Runs on the incoming thread: the results have ended, or a login has
    // completed; Find may be used again.
    virtual void UnlockFind() = 0;
};
