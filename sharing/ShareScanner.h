#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kits/storage/Entry.h"
#include "kits/storage/Node.h"
#include "sharing/ShareAnnouncement.h"
#include "sharing/ShareCache.h"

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
    // One announcement text, ready to be framed as message type 100. A sink
    // may hold announcements back to send several at once, until Flush.
    virtual void Announce(const std::string& text) = 0;
    // Whatever the sink holds back goes out now: the scan has ended (or
    // stopped), or has waited a while for the next file to be read. Runs on
    // the scanning thread.
    virtual void Flush() {}
    // Asked between files and between directory entries: true ends the scan
    // there (the connection ended, the program quits). Runs on the scanning
    // thread.
    virtual bool StopRequested() { return false; }
};

// Analyses one file for its announcement; nothing when it cannot be opened.
// Any thread.
std::optional<SharedFileFacts> AnalyseSharedFile(const entry_ref& ref);
std::optional<SharedFileFacts> AnalyseSharedFile(const char* path);

// What one scan did.
struct ShareScanSummary {
    size_t announced = 0; // files announced
    uint64_t bytes = 0;   // their sizes
    size_t analysed = 0;  // files read; the others came from the digest cache
    bool stopped = false; // the sink asked the scan to stop
};

// Walks a shared directory tree and announces its MP3 files. The walk lists
// the files first, which costs no file reads; then they are analysed on
// worker threads ahead of the announcements, which still go to the sink one
// after another in the order of the listing. Every worker has ended by the
// time Scan returns.
class ShareScanner {
public:
    using Clock = std::chrono::steady_clock;

    // workers: threads that analyse files; 0 chooses one per core (at most 8).
    explicit ShareScanner(ShareScanSink& sink, unsigned workers = 0);
    // Any thread: the analysing threads a scanner made with 0 uses.
    static unsigned DefaultWorkers();

    // Keeps the files' analyses in cacheFile between scans, so that a file
    // whose path, size, modification time and inode are unchanged is not
    // read again. Empty (the default): every file is read.
    void UseCache(std::string cacheFile) { cachePath = std::move(cacheFile); }
    // The clock that paces the progress lines; tests pass their own.
    void SetClock(std::function<Clock::time_point()> now) { clock = std::move(now); }

    // Runs on the calling thread, the incoming thread in the program.
    // Pass 1 of each directory handles the entries whose names hold "mp3";
    // pass 2 descends into the subdirectories. A scan that lasts a second
    // or more logs its progress at most once a second; the caller says
    // what the scan shared, from the summary.
    ShareScanSummary Scan(BDirectory* directory);

private:
    enum class StepKind : uint8_t {
        TraceLeaf,    // the text and a line feed
        TraceDone,    // "Done with that one..."
        TraceGotDir,  // "got dir..."
        TraceExiting, // "Exiting..."
        LogShareError,
        Enter,
        File, // text is the index into files
    };
    // Texts live in one pool; a step names its text by offset and length.
    // A step's text is followed by a NUL in the pool, so that the sink is
    // handed it where it lies.
    struct Step {
        StepKind kind;
        uint32_t offset = 0;
        uint32_t length = 0;
    };
    struct FileItem {
        uint32_t offset = 0; // the path below the shared directory, in the pool
        uint32_t length = 0;
        ShareCacheKey key;
        const ShareCacheRecord* cached = nullptr;
    };

    bool Stopping();
    void Walk(BDirectory& directory, const std::string& pathBelow);
    // isFile marks the entries of names that pass 1 found to be files.
    void ListFiles(BDirectory& directory, const std::string& pathBelow,
                   const std::vector<std::string>& names, std::vector<char>& isFile);
    void ListSubdirectories(BDirectory& directory, const std::string& pathBelow,
                            const std::vector<std::string>& names, const std::vector<char>& isFile);
    bool LeadsBackIntoTree(const BEntry& target) const;
    void Replay(ShareScanSummary& summary);
    void AnnounceFile(const FileItem& item, std::string_view md5, uint32_t size, int bitrate,
                      int frequency, ShareScanSummary& summary);
    void Progress(size_t handled);
    void SaveCache(bool stopped);

    void AddStep(StepKind kind);
    // A step with a text, and a line feed after it when lineFeed.
    void AddLine(StepKind kind, std::string_view text, bool lineFeed);
    const char* Line(const Step& step) const { return pool.data() + step.offset; }
    std::string_view Text(uint32_t offset, uint32_t length) const {
        return std::string_view(pool).substr(offset, length);
    }
    std::string_view Text(const Step& step) const { return Text(step.offset, step.length); }
    std::string FullPath(const FileItem& item) const;
    // The directory a cache file belongs to.
    const std::string& CacheRoot() const { return rootPath.empty() ? sharePath : rootPath; }

    ShareScanSink& sink;
    unsigned workers;
    std::string cachePath;
    std::function<Clock::time_point()> clock;

    std::string shareLeaf;
    std::string sharePath;      // the shared directory as it was opened
    std::string rootPath;       // the shared directory, links resolved
    std::set<node_ref> visited; // every directory entered, the root included
    std::string pool;
    std::vector<Step> steps;
    std::vector<FileItem> files;
    bool walkStopped = false;

    ShareCache previous; // as loaded
    bool cacheLoaded = false;
    // Files read by this scan, by index into files, with what was found.
    std::vector<std::pair<uint32_t, ShareCacheRecord>> learned;

    // Reused for each file's announcement.
    std::string announcement;

    Clock::time_point started;
    Clock::time_point lastProgress;
};
