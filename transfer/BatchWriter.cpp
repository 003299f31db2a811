#include "transfer/BatchWriter.h"

#include <algorithm>

#include "kits/storage/File.h"

BatchWriter::BatchWriter(BFile& file)
    : file(file), batches(kBatches, std::vector<char>(kBatchSize)), writer([this] { Run(); }) {}

BatchWriter::~BatchWriter() {
    (void)Finish();
}

char* BatchWriter::Fill(size_t max, size_t* room) {
    *room = std::min(max, kBatchSize - filled);
    return batches[current].data() + filled;
}

void BatchWriter::Commit(size_t count) {
    filled += count;
    if (filled == kBatchSize)
        HandOver();
}

void BatchWriter::Flush() {
    HandOver();
}

void BatchWriter::HandOver() {
    if (filled == 0)
        return;
    std::unique_lock<std::mutex> hold(lock);
    queue.emplace_back(current, filled);
    changed.notify_all();
    // The next batch is free once fewer than all of them wait to be written.
    changed.wait(hold, [this] { return queue.size() < kBatches; });
    current = (current + 1) % kBatches;
    filled = 0;
}

bool BatchWriter::Finish() {
    if (!finished) {
        finished = true;
        HandOver();
        {
            std::lock_guard<std::mutex> hold(lock);
            done = true;
            changed.notify_all();
        }
        writer.join();
    }
    std::lock_guard<std::mutex> hold(lock);
    return !failed;
}

void BatchWriter::Run() {
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
        changed.wait(hold, [this] { return !queue.empty() || done; });
        if (queue.empty())
            return;
        const auto [index, length] = queue.front();
        const bool skip = failed;
        hold.unlock();
        const bool ok =
            skip || file.Write(batches[index].data(), length) == static_cast<ssize_t>(length);
        hold.lock();
        if (!ok)
            failed = true;
        queue.pop_front();
        changed.notify_all();
    }
}
