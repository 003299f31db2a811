#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

class BFile;

// Writes a stream of received bytes to a file on a thread of its own, in
// large batches, so that receiving and writing overlap. Memory stays at a
// few fixed batches whatever the file's size. Fill() and Commit() are called
// by one thread, the one that receives.
class BatchWriter {
public:
    static constexpr size_t kBatchSize = 256 * 1024;
    static constexpr size_t kBatches = 4;

    explicit BatchWriter(BFile& file);
    // Finishes when Finish was not called.
    ~BatchWriter();
    BatchWriter(const BatchWriter&) = delete;
    BatchWriter& operator=(const BatchWriter&) = delete;

    // Room for the next received bytes: at least one byte, at most max.
    char* Fill(size_t max, size_t* room);
    // count bytes of the room given by Fill now hold data.
    void Commit(size_t count);
    // Hands the batch being filled to the writing thread now, so that a
    // stream that pauses has its bytes in the file while it waits.
    void Flush();
    // Writes what is left and waits for the writing thread; false when a
    // write failed. The file then holds every byte committed before the
    // failure.
    [[nodiscard]] bool Finish();

private:
    void Run();
    void HandOver();

    BFile& file;
    std::vector<std::vector<char>> batches;
    size_t current = 0; // the batch being filled
    size_t filled = 0;  // bytes of it
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::pair<size_t, size_t>> queue; // batch index, length
    bool done = false;
    bool failed = false;
    bool finished = false;
    std::thread writer;
};
