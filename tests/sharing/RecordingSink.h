#pragma once

// A share scan sink that keeps everything a scan gives, in order, as one
// text per event, and can be told to stop the scan.

#include <functional>
#include <string>
#include <vector>

#include "server/LogSink.h"
#include "sharing/ShareScanner.h"

namespace sharing_test {

class RecordingSink : public ShareScanSink {
public:
    void Trace(const char* text) override { events.push_back("trace " + std::string(text)); }
    void Log(const char* text, unsigned short kind) override {
        events.push_back((kind == LOG_ERROR ? "error " : "status ") + std::string(text));
    }
    void EnterSubdirectory() override { events.push_back("enter"); }
    void Announce(const std::string& text) override {
        events.push_back("announce " + text);
        announcements.push_back(text);
        if (onAnnounce)
            onAnnounce();
    }
    // How many announcements had come at each flush.
    void Flush() override { flushes.push_back(announcements.size()); }
    bool StopRequested() override {
        stopQuestions++;
        return stopWhen && stopWhen();
    }

    std::vector<std::string> Matching(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& e : events) {
            if (e.rfind(prefix, 0) == 0)
                found.push_back(e.substr(prefix.size()));
        }
        return found;
    }

    // The progress lines of a long scan, among the status lines.
    std::vector<std::string> ProgressLines() const {
        std::vector<std::string> found;
        for (const std::string& line : Matching("status ")) {
            if (line.rfind("Sharing MP3's... ", 0) == 0 || line.rfind("Shared ", 0) == 0)
                found.push_back(line);
        }
        return found;
    }

    std::vector<std::string> events;
    std::vector<std::string> announcements;
    std::vector<size_t> flushes;
    std::function<void()> onAnnounce;
    std::function<bool()> stopWhen;
    size_t stopQuestions = 0;
};

// The quoted name of each announcement.
inline std::vector<std::string> Names(const std::vector<std::string>& announcements) {
    std::vector<std::string> names;
    for (const std::string& a : announcements)
        names.push_back(a.substr(1, a.find('"', 1) - 1));
    return names;
}

} // namespace sharing_test
