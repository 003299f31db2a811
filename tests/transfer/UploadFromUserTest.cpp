/*
 * Pushes a file over a real loopback connection and checks the outcome, the offset sent back and
 * the files left in the download folder. UploadFromUser runs on a second thread while the test
 * plays the pusher: it reads the offset, sends bytes from there and closes its end. Joining the
 * thread comes before any look at the outcome or the folder.
 */
#include "transfer/Upload.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kits/net/NetAddress.h"
#include "kits/net/NetEndpoint.h"
#include "testing/FileSizeCap.h"
#include "testing/TestSupport.h"
#include "testing/TestTransferHost.h"

namespace {

using testing_support::FileSizeCap;
using testing_support::TempDir;

// Both ends of one connection on 127.0.0.1: the pusher's, and the one the
// client serves the push on.
struct PushConnection {
    // An ASSERT leaves just the function it is in, so callers wrap Open in ASSERT_NO_FATAL_FAILURE
    // to stop as well. Port 0 lets the system pick a free port, which LocalAddr then reports.
    // Connect can finish before Accept is called because the listening socket queues the
    // connection, so one thread is enough here.
    void Open() {
        ASSERT_EQ(listening.Bind(BNetAddress("127.0.0.1", 0)), B_OK);
        ASSERT_EQ(listening.Listen(1), B_OK);
        ASSERT_EQ(pusher.Connect("127.0.0.1", listening.LocalAddr().Port()), B_OK);
        served.reset(listening.Accept(10'000));
        ASSERT_NE(served, nullptr);
    }

    BNetEndpoint listening;
    BNetEndpoint pusher;
    std::unique_ptr<BNetEndpoint> served;
};

TEST(UploadFromUser, WriteFailureReportsTheTransferIncomplete) {
    TempDir downloads;
    testing_support::TestTransferHost host(downloads.Path().string());
    PushConnection connection;
    ASSERT_NO_FATAL_FAILURE(connection.Open());
    BNetEndpoint& pusher = connection.pusher;

    constexpr unsigned long kSize = 20000;
    // Starts as the opposite of what is expected, so the check passes only if the receiving thread
    // stored its own result.
    TransferOutcome stored = TransferOutcome::Complete;
    {
        // The cap lasts until the end of this block, past the join, so it covers the whole
        // transfer.
        FileSizeCap cap(1000);
        ASSERT_TRUE(cap.applied);
        std::thread receiving(
            [&] { stored = UploadFromUser(&host, connection.served.get(), "Pushed.mp3", kSize); });
        char offset = 0;
        // The pusher waits for the offset before it sends anything.
        EXPECT_EQ(pusher.Receive(&offset, 1), 1);
        // 20000 bytes against a cap of 1000. The result of Send is dropped because the receiver
        // may give up before it has read them all.
        const std::string data(kSize, 'p');
        (void)pusher.Send(data.data(), data.size());
        pusher.Close();
        receiving.join();
    }
    EXPECT_EQ(stored, TransferOutcome::Incomplete) << "bytes the file did not take were not stored";
    EXPECT_FALSE(std::filesystem::exists(downloads / "Pushed.mp3")) << "never the final name";
    const std::filesystem::path target = downloads / "Pushed.mp3.part";
    // The part may be missing; if it is there, it can't be larger than the cap.
    if (std::filesystem::exists(target)) {
        EXPECT_LE(std::filesystem::file_size(target), 1000u);
    }
}

TEST(UploadFromUser, APushGoesToAPartAndResumesOneThatFits) {
    const std::string file = "0123456789abcdefghij";
    // With a file of 20 bytes, an 8-byte part is resumed with the 12 that are missing. A 24-byte
    // part can't belong to it, so it is left alone, the offset is 0 and the push ends up under a
    // numbered name. With 5 bytes sent, the part stays and the result is Incomplete.
    const struct {
        const char* name;
        const char* earlier; // an earlier push's .part, or nullptr
        size_t sent;         // bytes the pusher sends after the offset
        const char* offset;  // the reply
        TransferOutcome result;
        std::vector<std::string> names;
    } cases[] = {
        {"fresh", nullptr, 20, "0", TransferOutcome::Complete, {"Pushed.mp3"}},
        {"resumed", "01234567", 12, "8", TransferOutcome::Complete, {"Pushed.mp3"}},
        {"part too long for the size",
         "0123456789abcdefghijXXXX",
         20,
         "0",
         TransferOutcome::Complete,
         {"Pushed (1).mp3", "Pushed.mp3.part"}},
        {"cut short", nullptr, 5, "0", TransferOutcome::Incomplete, {"Pushed.mp3.part"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir downloads;
        if (c.earlier != nullptr)
            std::ofstream(downloads / "Pushed.mp3.part", std::ios::binary) << c.earlier;
        testing_support::TestTransferHost host(downloads.Path().string());
        PushConnection connection;
        ASSERT_NO_FATAL_FAILURE(connection.Open());
        BNetEndpoint& pusher = connection.pusher;
        // No case expects NoFile, so a result that was never stored fails.
        TransferOutcome result = TransferOutcome::NoFile;
        std::thread receiving([&] {
            // The pusher gives a full Windows path; the expected names keep just its last
            // component.
            result = UploadFromUser(&host, connection.served.get(), "C:\\Music\\Pushed.mp3",
                                    file.size());
        });
        char reply[8] = {};
        const int32 got = pusher.Receive(reply, sizeof reply);
        // A failed Receive can return a negative number, which would become a huge length without
        // the max.
        EXPECT_EQ(std::string(reply, static_cast<size_t>(std::max(0, got))), c.offset);
        // For an offset of "8" this sends file[8] onwards, "89abcdefghij", which is the 12 bytes
        // of that case.
        const size_t from = std::strtoul(reply, nullptr, 10);
        (void)pusher.Send(file.data() + from, c.sent);
        // Closing ends the stream, which is how the receiver of the short push learns that no more
        // is coming.
        pusher.Close();
        receiving.join();
        EXPECT_EQ(result, c.result);
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(downloads.Path()))
            names.push_back(entry.path().filename().string());
        // Directory order is unspecified. Sorted, "Pushed (1).mp3" comes before "Pushed.mp3.part"
        // because a space sorts before a dot, so names[0] is the finished file in every Complete
        // case.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.names);
        if (c.result == TransferOutcome::Complete) {
            std::ifstream in(downloads / c.names[0], std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), file);
        }
    }
}

} // namespace
