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

namespace {

constexpr unsigned kMaxWorkers = 8;
constexpr const char* kShareError = "Error Sharing MP3";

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

ShareScanner::ShareScanner(ShareScanSink& scanSink, unsigned workerCount)
    : sink(scanSink), workers(workerCount) {
    if (workers == 0)
        workers = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxWorkers);
}

void ShareScanner::Scan(BDirectory* directory) {
    steps.clear();
    files.clear();
    visited.clear();

    BPath path(directory);
    shareLeaf = path.Leaf() != nullptr ? path.Leaf() : "";
    BPath resolved;
    rootPath.clear();
    if (BEntry root(path.Path(), true); root.GetPath(&resolved) == B_OK)
        rootPath = resolved.Path();
    node_ref node;
    if (directory->GetNodeRef(&node) == B_OK)
        visited.insert(node);

    Walk(*directory, "");
    Replay();
}

void ShareScanner::Walk(BDirectory& directory, const std::string& pathBelow) {
    ListFiles(directory, pathBelow);
    ListSubdirectories(directory, pathBelow);
    AddTrace("Exiting...\n");
}

// Entries are taken as the directory lists them, links unresolved, so that a
// link is announced under its own name, the one the upload side resolves.
void ShareScanner::ListFiles(BDirectory& directory, const std::string& pathBelow) {
    directory.Rewind();
    BEntry entry;
    while (directory.GetNextEntry(&entry, false) == B_OK) {
        char leaf[B_FILE_NAME_LENGTH];
        if (entry.GetName(leaf) != B_OK || !PassesMP3NameTest(leaf))
            continue;
        AddTrace(std::string(leaf) + "\n");

        BPath path;
        entry_ref ref;
        if (entry.GetPath(&path) != B_OK || get_ref_for_path(path.Path(), &ref) != B_OK) {
            AddLog(kShareError);
        } else if (BEntry target(path.Path(), true); target.IsFile()) {
            const std::string name = FormAnnouncedName(shareLeaf, pathBelow + leaf);
            if (name.find('"') != std::string::npos) {
                AddLog(kShareError);
            } else {
                steps.push_back({StepKind::File, name, files.size()});
                files.push_back(ref);
            }
        }
        AddTrace("Done with that one...\n");
    }
}

void ShareScanner::ListSubdirectories(BDirectory& directory, const std::string& pathBelow) {
    directory.Rewind();
    BDirent raw[1];
    while (directory.GetNextDirents(raw, sizeof(raw), 1) > 0) {
        const std::string name = raw->d_name;
        AddTrace("got dir...\n");
        // Each entry of the listing, "." and ".." too, is a status line.
        AddLog(name, LOG_STATUS);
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
        steps.push_back({StepKind::Enter, {}});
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

void ShareScanner::Replay() {
    std::vector<std::optional<SharedFileFacts>> results(files.size());
    std::vector<char> ready(files.size(), 0);
    std::mutex lock;
    std::condition_variable done;
    std::atomic<size_t> next{0};

    std::vector<std::thread> pool;
    const size_t poolSize = files.size() > 1 ? std::min<size_t>(workers, files.size()) : 0;
    for (size_t i = 0; i < poolSize; i++) {
        pool.emplace_back([&] {
            for (size_t index = next++; index < files.size(); index = next++) {
                auto facts = AnalyseSharedFile(files[index]);
                std::lock_guard<std::mutex> hold(lock);
                results[index] = std::move(facts);
                ready[index] = 1;
                done.notify_all();
            }
        });
    }

    for (const Step& step : steps) {
        switch (step.kind) {
        case StepKind::Trace:
            sink.Trace(step.text.c_str());
            break;
        case StepKind::Log:
            sink.Log(step.text.c_str(), step.logKind);
            break;
        case StepKind::Enter:
            sink.EnterSubdirectory();
            break;
        case StepKind::File: {
            std::optional<SharedFileFacts> facts;
            if (pool.empty()) {
                facts = AnalyseSharedFile(files[step.file]);
            } else {
                std::unique_lock<std::mutex> hold(lock);
                done.wait(hold, [&] { return ready[step.file] != 0; });
                facts = std::move(results[step.file]);
            }
            if (!facts)
                break;
            if (const auto text = FormatShareAnnouncement(step.text, *facts))
                sink.Announce(*text);
            else
                sink.Log(kShareError, LOG_ERROR);
            break;
        }
        }
    }
    for (std::thread& worker : pool)
        worker.join();
}
