#include "services/search/Search.h"

#include "search/SearchResultsSink.h"
#include "server/MessageTypes.h"
#include "services/session/Session.h"

Search::Search(Session& session, SearchResultsSink* results) : session(session), results(results) {
    // A query queued by anyone starts the count of its results.
    session.WatchSend(MT_SEARCH, [this](const char* query) { count.Begin(query); });
    session.Handle(MT_SEARCH, [](const char*, unsigned short) {});
    session.Handle(MT_SEARCH_RESULT,
                   [this](const char* payload, unsigned short) { AddResult(payload); });
    session.Handle(MT_SEARCH_END, [this](const char*, unsigned short) { SearchEnded(); });
}

void Search::Find(const char* query) {
    session.QueueServerMessage(query, MT_SEARCH);
}

void Search::LoginCompleted() {
    if (results != nullptr)
        results->UnlockFind();
}

void Search::WatchResults(std::function<void(const char* line)> seen) {
    std::lock_guard<std::mutex> hold(watchLock);
    watcher = std::move(seen);
}

void Search::AddResult(const char* line) {
    // Outside a search or beyond its maximum a result is dropped here, so
    // that a flood costs nothing further on.
    if (!count.Admit())
        return;
    if (results != nullptr)
        results->AddResult(line);
    std::function<void(const char*)> seen;
    {
        std::lock_guard<std::mutex> hold(watchLock);
        seen = watcher;
    }
    if (seen)
        seen(line);
}

void Search::SearchEnded() {
    count.End();
    if (results != nullptr)
        results->UnlockFind();
}
