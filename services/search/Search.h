#pragma once

#include <functional>
#include <mutex>

#include "services/search/SearchCount.h"

class SearchResultsSink;
class Session;

// The search service: sends the user's queries and hands the results of the
// running one to the results sink, only while it runs and at most as many
// as it asked for. Registers 200, 201 and 202 with the session.
class Search {
public:
    // session must outlive the service; results may be null.
    Search(Session& session, SearchResultsSink* results);

    // Any thread: sends a search query (a text made by CreateFindString);
    // it replaces a search that runs.
    void Find(const char* query);
    // Runs on the incoming thread: a login completed; Find may be used again.
    void LoginCompleted();
    // Any thread, before the first connect: seen is handed every result the
    // search admits, on the incoming thread.
    void WatchResults(std::function<void(const char* line)> seen);

private:
    // Runs on the incoming thread.
    void AddResult(const char* line);
    void SearchEnded();

    Session& session;
    SearchResultsSink* results;
    SearchCount count;
    std::mutex watchLock;
    std::function<void(const char*)> watcher;
};
