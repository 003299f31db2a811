#include "sharing/ShareScanner.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>

#include "kits/storage/Directory.h"
#include "kits/storage/Path.h"
#include "server/LogSink.h"
#include "sharing/MP3File.h"
#include "sharing/ShareProgress.h"

namespace {

constexpr unsigned kMaxWorkers = 8;
constexpr const char* kShareError = "Error Sharing MP3";
constexpr auto kProgressInterval = std::chrono::seconds(1);
constexpr size_t kDirentsPerRead = 64;
// How long the announcements a sink holds back may wait for the next file
// to be read before they go out anyway.
constexpr auto kHoldBack = std::chrono::milliseconds(50);

std::optional<SharedFileFacts> Analyse(MP3File& file) {
    if (file.InitCheck() != B_OK)
        return std::nullopt;
    off_t size = 0;
    if (file.GetSize(&size) != B_OK)
        return std::nullopt;
    SharedFileFacts facts;
    facts.size = static_cast<uint32_t>(size);
    facts.bitrate = file.GetBitrate();
    facts.frequency = file.GetSamplingFreq();
    facts.md5 = file.GetMD5().String();
    return facts;
}

} // namespace

std::optional<SharedFileFacts> AnalyseSharedFile(const entry_ref& ref) {
    MP3File file(ref);
    return Analyse(file);
}

std::optional<SharedFileFacts> AnalyseSharedFile(const char* path) {
    MP3File file(path);
    return Analyse(file);
}

ShareScanner::ShareScanner(ShareScanSink& scanSink, unsigned workerCount)
    : sink(scanSink), workers(workerCount > 0 ? workerCount : DefaultWorkers()),
      clock([] { return Clock::now(); }) {}

unsigned ShareScanner::DefaultWorkers() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxWorkers);
}

ShareScanSummary ShareScanner::Scan(BDirectory* directory) {
    steps.clear();
    files.clear();
    pool.clear();
    visited.clear();
    walkStopped = false;
    learned.clear();
    started = clock();
    lastProgress = started;

    BPath path(directory);
    shareLeaf = path.Leaf() != nullptr ? path.Leaf() : "";
    sharePath = path.Path() != nullptr ? path.Path() : "";
    BPath resolved;
    rootPath.clear();
    if (BEntry root(path.Path(), true); root.GetPath(&resolved) == B_OK)
        rootPath = resolved.Path();
    node_ref node;
    if (directory->GetNodeRef(&node) == B_OK)
        visited.insert(node);

    ShareScanSummary summary;
    cacheLoaded = !cachePath.empty() && previous.Load(cachePath, CacheRoot());
    Walk(*directory, "");
    if (walkStopped) {
        summary.stopped = true;
    } else {
        for (FileItem& item : files)
            item.cached = previous.Find(Text(item.offset, item.length), item.key);
        Replay(summary);
    }
    SaveCache(summary.stopped);

    steps = {};
    files = {};
    pool = {};
    previous = {};
    learned = {};
    announcement = {};
    return summary;
}

bool ShareScanner::Stopping() {
    if (!walkStopped && sink.StopRequested())
        walkStopped = true;
    return walkStopped;
}

void ShareScanner::AddStep(StepKind kind) {
    steps.push_back({kind, 0, 0});
}

void ShareScanner::AddLine(StepKind kind, std::string_view text, bool lineFeed) {
    steps.push_back({kind, static_cast<uint32_t>(pool.size()),
                     static_cast<uint32_t>(text.size() + (lineFeed ? 1 : 0))});
    pool.append(text);
    if (lineFeed)
        pool.push_back('\n');
    pool.push_back('\0');
}

std::string ShareScanner::FullPath(const FileItem& item) const {
    std::string path = sharePath;
    if (path.empty() || path.back() != '/')
        path.push_back('/');
    path.append(Text(item.offset, item.length));
    return path;
}

// One listing serves both passes. Entries are taken as the directory lists
// them, links unresolved, so that a link is announced under its own name,
// the one the upload side resolves. Each entry costs a stat or two and no
// path resolution: a tree of many thousand files is walked in a fraction of
// the time its files take to read.
void ShareScanner::Walk(BDirectory& directory, const std::string& pathBelow) {
    std::vector<std::string> names;
    directory.Rewind();
    std::vector<BDirent> raw(kDirentsPerRead);
    for (;;) {
        const int32 got = directory.GetNextDirents(raw.data(), raw.size() * sizeof(BDirent));
        if (got <= 0)
            break;
        for (int32 i = 0; i < got; i++)
            names.emplace_back(raw[i].d_name);
    }
    std::vector<char> isFile(names.size(), 0);
    ListFiles(directory, pathBelow, names, isFile);
    ListSubdirectories(directory, pathBelow, names, isFile);
    AddStep(StepKind::TraceExiting);
}

void ShareScanner::ListFiles(BDirectory& directory, const std::string& pathBelow,
                             const std::vector<std::string>& names, std::vector<char>& isFile) {
    for (size_t i = 0; i < names.size() && !Stopping(); i++) {
        const std::string& leaf = names[i];
        if (leaf == "." || leaf == ".." || !PassesMP3NameTest(leaf))
            continue;
        AddLine(StepKind::TraceLeaf, leaf, true);
        struct stat st;
        if (directory.GetStatFor(leaf.c_str(), &st, true) == B_OK && S_ISREG(st.st_mode)) {
            isFile[i] = 1;
            // The announced name is shareLeaf/pathBelow/leaf: a quote in any
            // part makes it one that cannot travel.
            if (shareLeaf.find('"') != std::string::npos ||
                pathBelow.find('"') != std::string::npos || leaf.find('"') != std::string::npos) {
                AddStep(StepKind::LogShareError);
            } else {
                FileItem item;
                item.offset = static_cast<uint32_t>(pool.size());
                item.length = static_cast<uint32_t>(pathBelow.size() + leaf.size());
                pool.append(pathBelow);
                pool.append(leaf);
                item.key.size = static_cast<uint64_t>(st.st_size);
                item.key.modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
                item.key.inode = static_cast<uint64_t>(st.st_ino);
                steps.push_back({StepKind::File, static_cast<uint32_t>(files.size()), 0});
                files.push_back(item);
            }
        }
        AddStep(StepKind::TraceDone);
    }
}

void ShareScanner::ListSubdirectories(BDirectory& directory, const std::string& pathBelow,
                                      const std::vector<std::string>& names,
                                      const std::vector<char>& isFile) {
    for (size_t i = 0; i < names.size() && !Stopping(); i++) {
        const std::string& name = names[i];
        AddStep(StepKind::TraceGotDir);
        if (name == "." || name == ".." || isFile[i] != 0)
            continue;
        struct stat st;
        if (directory.GetStatFor(name.c_str(), &st, true) != B_OK || !S_ISDIR(st.st_mode))
            continue;

        BEntry child(&directory, name.c_str(), true);
        node_ref node;
        if (!child.IsDirectory() || child.GetNodeRef(&node) != B_OK)
            continue;
        if (visited.count(node) != 0)
            continue;
        // The entry itself, unresolved: one lstat, where a BEntry would
        // resolve every part of its path.
        struct stat own;
        if (directory.GetStatFor(name.c_str(), &own, false) == B_OK && S_ISLNK(own.st_mode) &&
            LeadsBackIntoTree(child))
            continue;

        BDirectory subdirectory(&child);
        if (subdirectory.InitCheck() != B_OK)
            continue;
        visited.insert(node);
        AddStep(StepKind::Enter);
        Walk(subdirectory, pathBelow + name + "/");
    }
}

// A link's target is taken as inside the tree when its resolved path is the
// shared directory or lies below it; an unknown path counts as inside.
bool ShareScanner::LeadsBackIntoTree(const BEntry& target) const {
    BPath path;
    if (rootPath.empty() || target.GetPath(&path) != B_OK)
        return true;
    const std::string_view resolved = path.Path();
    if (resolved.substr(0, rootPath.size()) != rootPath)
        return false;
    return resolved.size() == rootPath.size() || resolved[rootPath.size()] == '/' ||
           rootPath == "/";
}

// Files whose analysis the cache holds are announced from it; the others
// are read by the workers, in listing order, ahead of the announcements.
// Between files the sink may stop the scan; the workers then finish the
// file they hold and take no other.
void ShareScanner::Replay(ShareScanSummary& summary) {
    std::vector<uint32_t> misses;
    for (size_t i = 0; i < files.size(); i++) {
        if (files[i].cached == nullptr)
            misses.push_back(static_cast<uint32_t>(i));
    }
    std::vector<std::optional<SharedFileFacts>> results(files.size());
    std::vector<char> ready(files.size(), 0);
    std::mutex lock;
    std::condition_variable done;
    std::atomic<size_t> nextMiss{0};
    std::atomic<bool> stopping{false};
    // The file the announcing loop waits for, under lock; only its
    // worker wakes the loop.
    size_t waitingFor = SIZE_MAX;

    // Runs on a worker thread.
    auto work = [&] {
        for (size_t at = nextMiss++; at < misses.size() && !stopping; at = nextMiss++) {
            const uint32_t index = misses[at];
            auto facts = AnalyseSharedFile(FullPath(files[index]).c_str());
            bool awaited = false;
            {
                std::lock_guard<std::mutex> hold(lock);
                results[index] = std::move(facts);
                ready[index] = 1;
                awaited = waitingFor == index;
            }
            if (awaited)
                done.notify_one();
        }
    };
    std::vector<std::thread> threads;
    const size_t poolSize = misses.size() > 1 ? std::min<size_t>(workers, misses.size()) : 0;
    for (size_t i = 0; i < poolSize; i++)
        threads.emplace_back(work);

    size_t handled = 0;
    for (const Step& step : steps) {
        switch (step.kind) {
        case StepKind::TraceLeaf:
            sink.Trace(Line(step));
            break;
        case StepKind::TraceDone:
            sink.Trace("Done with that one...\n");
            break;
        case StepKind::TraceGotDir:
            sink.Trace("got dir...\n");
            break;
        case StepKind::TraceExiting:
            sink.Trace("Exiting...\n");
            break;
        case StepKind::LogShareError:
            sink.Log(kShareError, LOG_ERROR);
            break;
        case StepKind::Enter:
            sink.EnterSubdirectory();
            break;
        case StepKind::File: {
            if (sink.StopRequested()) {
                stopping = true;
                summary.stopped = true;
                break;
            }
            const FileItem& item = files[step.offset];
            if (item.cached != nullptr) {
                const ShareCacheRecord& record = *item.cached;
                AnnounceFile(item, std::string_view(record.md5, sizeof record.md5),
                             static_cast<uint32_t>(record.key.size),
                             static_cast<int>(record.bitrate), static_cast<int>(record.frequency),
                             summary);
            } else {
                std::optional<SharedFileFacts> facts;
                if (threads.empty()) {
                    sink.Flush();
                    facts = AnalyseSharedFile(FullPath(item).c_str());
                } else {
                    std::unique_lock<std::mutex> hold(lock);
                    const auto isReady = [&] { return ready[step.offset] != 0; };
                    waitingFor = step.offset;
                    if (!done.wait_for(hold, kHoldBack, isReady)) {
                        hold.unlock();
                        sink.Flush();
                        hold.lock();
                        done.wait(hold, isReady);
                    }
                    waitingFor = SIZE_MAX;
                    facts = std::move(results[step.offset]);
                    results[step.offset].reset();
                }
                summary.analysed++;
                if (facts) {
                    AnnounceFile(item, facts->md5, facts->size, facts->bitrate, facts->frequency,
                                 summary);
                    if (!cachePath.empty())
                        learned.emplace_back(step.offset, ShareCacheRecord::From(item.key, *facts));
                }
            }
            Progress(++handled);
            break;
        }
        }
        if (summary.stopped)
            break;
    }
    sink.Flush();
    stopping = true;
    for (std::thread& worker : threads)
        worker.join();

    // What the workers read ahead of a stop is kept too.
    if (summary.stopped && !cachePath.empty()) {
        for (size_t i = 0; i < files.size(); i++) {
            if (ready[i] != 0 && results[i]) {
                learned.emplace_back(static_cast<uint32_t>(i),
                                     ShareCacheRecord::From(files[i].key, *results[i]));
                summary.analysed++;
            }
        }
    }
}

// The facts are a cached record's (as ShareCacheRecord::Facts gives them)
// or those just read.
void ShareScanner::AnnounceFile(const FileItem& item, std::string_view md5, uint32_t size,
                                int bitrate, int frequency, ShareScanSummary& summary) {
    if (FormatShareAnnouncementInto(announcement, shareLeaf, Text(item.offset, item.length), md5,
                                    size, bitrate, frequency)) {
        sink.Announce(announcement);
        summary.announced++;
        summary.bytes += item.key.size;
    } else {
        sink.Log(kShareError, LOG_ERROR);
    }
}

void ShareScanner::Progress(size_t handled) {
    const Clock::time_point now = clock();
    if (now - lastProgress < kProgressInterval)
        return;
    lastProgress = now;
    sink.Log(FormatShareProgress(handled, files.size()).c_str(), LOG_STATUS);
}

// A complete scan writes what it saw, so that the files gone from the tree
// leave the cache; a stopped one keeps the old records it did not get to.
void ShareScanner::SaveCache(bool stopped) {
    if (cachePath.empty())
        return;
    size_t hits = 0;
    for (const FileItem& item : files)
        hits += item.cached != nullptr ? 1 : 0;
    if (cacheLoaded && learned.empty() && (stopped || hits == previous.All().size()))
        return; // the file already says all there is to say

    ShareCache next;
    if (stopped) {
        next.All() = std::move(previous.All());
    } else {
        next.All().reserve(hits + learned.size());
        for (const FileItem& item : files) {
            if (item.cached != nullptr)
                next.Put(std::string(Text(item.offset, item.length)), *item.cached);
        }
    }
    for (const auto& [index, record] : learned)
        next.Put(std::string(Text(files[index].offset, files[index].length)), record);
    (void)next.Save(cachePath, CacheRoot());
}
