#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kits/storage/Entry.h"
#include "kits/storage/Node.h"
#include "server/LogSink.h"
#include "sharing/ShareAnnouncement.h"

class BDirectory;

// Where a share scan's output goes, in the order the scan produces it.
class ShareScanSink {
public:
    virtual ~ShareScanSink() = default;
    // One trace for standard output, its line feed included.
    virtual void Trace(const char* text) = 0;
    // One log line of the given kind (LOG_STATUS, LOG_ERROR).
    virtual void Log(const char* text, unsigned short kind) = 0;
    // The scan goes below the directory it started in.
    virtual void EnterSubdirectory() = 0;
    // One announcement text, ready to be framed as message type 100.
    virtual void Announce(const std::string& text) = 0;
};

// Analyses one file for its announcement; nothing when it cannot be opened.
// Any thread.
std::optional<SharedFileFacts> AnalyseSharedFile(const entry_ref& ref);

// Walks a shared directory tree and announces its MP3 files. Files are
// analysed on worker threads ahead of the announcements, which still go to
// the sink one after another in the order of the listing; every worker has
// ended by the time Scan returns.
class ShareScanner {
public:
    // workers: threads that analyse files; 0 chooses one per core (at most 8).
    explicit ShareScanner(ShareScanSink& sink, unsigned workers = 0);

    // Runs on the calling thread, the incoming thread in the program.
    // Pass 1 of each directory handles the entries whose names hold "mp3";
    // pass 2 logs every raw entry and descends into the subdirectories.
    void Scan(BDirectory* directory);

private:
    enum class StepKind { Trace, Log, Enter, File };
    struct Step {
        StepKind kind;
        std::string text; // trace or log text; the announced name of a file
        size_t file = 0;  // index into files
        // A log line's kind: the listing reports success, a failed file an error.
        unsigned short logKind = LOG_ERROR;
    };

    void Walk(BDirectory& directory, const std::string& pathBelow);
    void ListFiles(BDirectory& directory, const std::string& pathBelow);
    void ListSubdirectories(BDirectory& directory, const std::string& pathBelow);
    bool LeadsBackIntoTree(const BEntry& target) const;
    void Replay();

    void AddTrace(std::string text) { steps.push_back({StepKind::Trace, std::move(text)}); }
    void AddLog(std::string text, unsigned short kind = LOG_ERROR) {
        steps.push_back({StepKind::Log, std::move(text), 0, kind});
    }

    ShareScanSink& sink;
    unsigned workers;
    std::string shareLeaf;
    std::string rootPath;       // the shared directory, links resolved
    std::set<node_ref> visited; // every directory entered, the root included
    std::vector<Step> steps;
    std::vector<entry_ref> files;
};
