/*
 * Hands lists of transfers to a keeper and then checks what reached the disk, by parsing the state
 * file back, or what was said, by counting the lines passed to the keeper's callback. One test
 * writes from two threads and reads the file after a flush and again after the keeper is
 * destroyed. The other gives it a path that can't be created.
 */
#include "transfer/TransferStateKeeper.h"

#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "testing/TestSupport.h"

namespace {

using testing_support::TempDir;

// The list's length is what the tests recognise it by; a count of 0 gives an empty list.
std::vector<KeptTransfer> Queue(const std::string& folder, size_t count) {
    std::vector<KeptTransfer> entries(count);
    for (size_t i = 0; i < count; i++) {
        entries[i].holder = "bob";
        entries[i].remoteName = "Song" + std::to_string(i) + ".mp3";
        entries[i].localPath = folder + "/Song" + std::to_string(i) + ".mp3.part";
        entries[i].size = 100 + i;
    }
    return entries;
}

TEST(TransferStateKeeper, TheLastListHandedInIsWhatTheFileHolds) {
    TempDir dir;
    const std::string path = dir / "state/quaver/transfers";
    std::vector<std::string> lines;
    {
        // The callback writes to lines, so lines is declared outside the block and outlives the
        // keeper.
        TransferStateKeeper keeper(path, [&](const std::string& l) { lines.push_back(l); });
        // Many changes from two threads while the keeper writes.
        std::thread other([&] {
            for (size_t n = 0; n < 200; n++)
                keeper.Keep(Queue(dir.Path().string(), n % 7));
        });
        for (size_t n = 0; n < 200; n++)
            keeper.Keep(Queue(dir.Path().string(), n % 5));
        other.join();
        // Joining first makes this the last list handed in. Its 9 entries can't be mistaken for an
        // earlier list, which had at most 6.
        keeper.Keep(Queue(dir.Path().string(), 9));
        ASSERT_TRUE(keeper.Flush());
        std::ifstream in(path, std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        const auto read = ParseTransferState(bytes, dir.Path().string());
        ASSERT_TRUE(read);
        EXPECT_EQ(read->entries.size(), 9u) << "flushed";
        // No Flush follows, so the 3 entries reach the file through the keeper's destruction at
        // the end of the block.
        keeper.Keep(Queue(dir.Path().string(), 3));
    }
    std::ifstream in(path, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    const auto read = ParseTransferState(bytes, dir.Path().string());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->entries.size(), 3u) << "what waited was written as the keeper ended";
    EXPECT_TRUE(lines.empty());
}

TEST(TransferStateKeeper, AFileThatCannotBeWrittenIsSaidOnce) {
    TempDir dir;
    { std::ofstream(dir / "plain") << "a file where the folder should be"; }
    std::vector<std::string> lines;
    // "plain" is a regular file, so no folder can be made beneath it and each Flush fails.
    TransferStateKeeper keeper(dir / "plain/quaver/transfers",
                               [&](const std::string& l) { lines.push_back(l); });
    for (int i = 0; i < 3; i++) {
        keeper.Keep(Queue(dir.Path().string(), 1));
        EXPECT_FALSE(keeper.Flush());
    }
    // Stopping before the count means a line said while stopping would be counted too.
    keeper.Stop();
    EXPECT_EQ(lines.size(), 1u);
}

} // namespace
