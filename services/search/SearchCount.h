#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

// Which search results the client takes: only while a search runs (from
// the query to the server's end of results) and at most as many as the
// query asked for; the rest are dropped before they cost anything.
class SearchCount {
public:
    // Results taken when a query names no maximum.
    static constexpr int32_t kDefaultMax = 100;

    // The number a query asks for after MAX_RESULTS; nothing when it names
    // none (or not a positive number).
    static std::optional<int32_t> MaxResults(std::string_view query);

    // Any thread: a search with this query was sent; it replaces one that runs.
    void Begin(std::string_view query);
    // Runs on the incoming thread: true when one more result may be taken.
    [[nodiscard]] bool Admit();
    // Runs on the incoming thread: the server ended the search.
    void End();

private:
    std::mutex lock;
    bool running = false;
    int32_t max = 0;
    int32_t taken = 0;
};
