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

} // namespace

std::optional<SharedFileFacts> AnalyseSharedFile(const entry_ref& ref) {
    MP3File file(ref);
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

std::optional<SharedFileFacts> AnalyseSharedFile(const char* path) {
    entry_ref ref;
    if (get_ref_for_path(path, &ref) != B_OK)
        return std::nullopt;
    return AnalyseSharedFile(ref);
}

ShareScanner::ShareScanner(ShareScanSink& scanSink, unsigned workerCount)
    : sink(scanSink), workers(workerCount), clock([] { return Clock::now(); }) {
    if (workers == 0)
        workers = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxWorkers);
}

ShareScanSummary ShareScanner::Scan(BDirectory* directory) {
    steps.clear();
    files.clear();
    pool.clear();
    visited.clear();
    walkStopped = false;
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
            item.cached = previous.Find(std::string(Text(item.offset, item.length)), item.key);
        Replay(summary);
    }
    SaveCache(summary.stopped, summary.analysed);

    steps = {};
    files = {};
    pool = {};
    previous = {};
    next = {};
    return summary;
}

bool ShareScanner::Stopping() {
    if (!walkStopped && sink.StopRequested())
        walkStopped = true;
    return walkStopped;
}

void ShareScanner::AddStep(StepKind kind, std::string_view text) {
    steps.push_back({kind, static_cast<uint32_t>(pool.size()), static_cast<uint32_t>(text.size())});
    pool.append(text);
}

std::string ShareScanner::FullPath(const FileItem& item) const {
    std::string path = sharePath;
    if (path.empty() || path.back() != '/')
        path.push_back('/');
    path.append(Text(item.offset, item.length));
    return path;
}

void ShareScanner::Walk(BDirectory& directory, const std::string& pathBelow) {
    ListFiles(directory, pathBelow);
    ListSubdirectories(directory, pathBelow);
    AddStep(StepKind::TraceExiting);
}

// Entries are taken as the directory lists them, links unresolved, so that a
// link is announced under its own name, the one the upload side resolves.
void ShareScanner::ListFiles(BDirectory& directory, const std::string& pathBelow) {
    directory.Rewind();
    BEntry entry;
    while (!Stopping() && directory.GetNextEntry(&entry, false) == B_OK) {
        char leaf[B_FILE_NAME_LENGTH];
        if (entry.GetName(leaf) != B_OK || !PassesMP3NameTest(leaf))
            continue;
        AddStep(StepKind::TraceLeaf, leaf);

        BPath path;
        entry_ref ref;
        struct stat st;
        if (entry.GetPath(&path) != B_OK || get_ref_for_path(path.Path(), &ref) != B_OK) {
            AddStep(StepKind::LogShareError);
        } else if (BEntry target(path.Path(), true);
                   target.GetStat(&st) == B_OK && S_ISREG(st.st_mode)) {
            const std::string below = pathBelow + leaf;
            if (FormAnnouncedName(shareLeaf, below).find('"') != std::string::npos) {
                AddStep(StepKind::LogShareError);
            } else {
                FileItem item;
                item.offset = static_cast<uint32_t>(pool.size());
                item.length = static_cast<uint32_t>(below.size());
                pool.append(below);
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

void ShareScanner::ListSubdirectories(BDirectory& directory, const std::string& pathBelow) {
    directory.Rewind();
    BDirent raw[1];
    while (!Stopping() && directory.GetNextDirents(raw, sizeof(raw), 1) > 0) {
        const std::string name = raw->d_name;
        AddStep(StepKind::TraceGotDir);
        AddStep(StepKind::LogEntry, name);
        if (name == "." || name == "..")
            continue;

        BEntry child(&directory, name.c_str(), true);
        node_ref node;
        if (!child.IsDirectory() || child.GetNodeRef(&node) != B_OK)
            continue;
        if (visited.count(node) != 0)
            continue;
        if (BEntry link(&directory, name.c_str(), false);
            link.IsSymLink() && LeadsBackIntoTree(child))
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

    // Runs on a worker thread.
    auto work = [&] {
        for (size_t at = nextMiss++; at < misses.size() && !stopping; at = nextMiss++) {
            const uint32_t index = misses[at];
            auto facts = AnalyseSharedFile(FullPath(files[index]).c_str());
            std::lock_guard<std::mutex> hold(lock);
            results[index] = std::move(facts);
            ready[index] = 1;
            done.notify_all();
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
            sink.Trace((std::string(Text(step)) + "\n").c_str());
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
        case StepKind::LogEntry:
            sink.Log(std::string(Text(step)).c_str(), LOG_ERROR);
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
            std::optional<SharedFileFacts> facts;
            if (item.cached != nullptr) {
                facts = item.cached->Facts();
            } else {
                if (threads.empty()) {
                    facts = AnalyseSharedFile(FullPath(item).c_str());
                } else {
                    std::unique_lock<std::mutex> hold(lock);
                    done.wait(hold, [&] { return ready[step.offset] != 0; });
                    facts = std::move(results[step.offset]);
                    results[step.offset].reset();
                }
                summary.analysed++;
            }
            handled++;
            if (facts) {
                const std::string below(Text(item.offset, item.length));
                if (const auto text =
                        FormatShareAnnouncement(FormAnnouncedName(shareLeaf, below), *facts)) {
                    sink.Announce(*text);
                    summary.announced++;
                    summary.bytes += item.key.size;
                } else {
                    sink.Log(kShareError, LOG_ERROR);
                }
                if (!cachePath.empty())
                    next.Put(below, item.cached != nullptr
                                        ? *item.cached
                                        : ShareCacheRecord::From(item.key, *facts));
            }
            Progress(handled);
            break;
        }
        }
        if (summary.stopped)
            break;
    }
    stopping = true;
    for (std::thread& worker : threads)
        worker.join();

    // What the workers read ahead of a stop is kept too.
    if (summary.stopped && !cachePath.empty()) {
        for (size_t i = 0; i < files.size(); i++) {
            if (ready[i] != 0 && results[i]) {
                next.Put(std::string(Text(files[i].offset, files[i].length)),
                         ShareCacheRecord::From(files[i].key, *results[i]));
                summary.analysed++;
            }
        }
    }
    if (!summary.stopped && clock() - started >= kProgressInterval)
        sink.Log(FormatShareTotal(summary.announced, summary.bytes).c_str(), LOG_STATUS);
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
void ShareScanner::SaveCache(bool stopped, size_t analysed) {
    if (cachePath.empty())
        return;
    if (cacheLoaded && analysed == 0 && (stopped || next.All().size() == previous.All().size()))
        return; // nothing to change
    if (stopped) {
        for (const auto& [path, record] : previous.All())
            next.All().emplace(path, record);
    }
    (void)next.Save(cachePath, CacheRoot());
}
