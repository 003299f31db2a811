/*
 * Drives the search window against a local index server and its peers with simulated typing and
 * clicks, then checks both what the window shows and what the client sent. SetUp adds the sharing
 * peer, logs the main window in and only then opens the search window, so a test starts with a
 * usable search pointer. Results, frames and downloads arrive while the test runs on its own
 * thread, so it polls with WaitFor and reads the result list under the search window's lock, taken
 * through findMessenger. The network's frame log shows the requests sent, and the files under
 * downloads show what came back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "app/MainWindowFixture.h"
#include "kits/interface/Button.h"
#include "kits/interface/ListView.h"
#include "kits/interface/TextControl.h"
#include "kits/interface/UserInput.h"
#include "testing/TestNetwork.h"
#include "windows/common/MP3.h"
#include "windows/common/SearchColumns.h"
#include "windows/search/FindWindow.h"

namespace {

using app_testing::MainWindowTest;
using testing_support::TempDir;
using testing_support::TestNetwork;
using testing_support::TestPeerOptions;
using testing_support::WaitFor;

// The main window logged in to the local test network, with one peer that
// shares three generated songs, two of them by The Loopbacks.
class SearchNetworkTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(network.IsRunning());
        TestPeerOptions peer;
        peer.nick = "loopfan";
        peer.shareDir = shared.Path().string();
        peer.generate = 3;
        peer.firstSong = 2;
        ASSERT_TRUE(network.AddPeer(peer).has_value());

        std::filesystem::create_directories(settingsHome.Path() / "downloads");
        // The index port is known only once the network runs, so the address is put together here
        // and stored before the window opens and connects.
        WriteSettings("127.0.0.1:" + std::to_string(network.IndexPort()));
        OpenWindow();
        Post(MSG_CONNECT);
        ASSERT_TRUE(WaitForLine("Login completed"));

        findMessenger = ShowSearchWindow();
        ASSERT_TRUE(findMessenger.IsValid());
        // Two windows are involved: messenger locks the main window, which hands out the search
        // window's pointer, while findMessenger later locks the search window itself.
        ASSERT_TRUE(messenger.LockTarget());
        search = window->ShownSearchWindow();
        window->Unlock();
        ASSERT_NE(search, nullptr);
    }

    // Members are built in the order declared and destroyed in reverse. The network's initializer
    // uses frames, so frames must stay above it, and the log's directory then outlives the
    // network.
    TempDir frames;
    TempDir shared;
    TestNetwork network{frames / "frames.log"};
    BMessenger findMessenger;
    FindWindow* search = nullptr;
};

TEST_F(SearchNetworkTest, AFindFillsTheListWithThePeersFilesAndGetAsksForTheChosenOne) {
    ASSERT_EQ(kits::SimulateTyping(search->artistField, "Loopbacks"), B_OK);
    ASSERT_EQ(kits::SimulateClick(search->findButton), B_OK);

    // Two results, then the end of the search enables Find again.
    ASSERT_TRUE(WaitFor([this] {
        if (!findMessenger.LockTarget())
            return false;
        // The count alone could be right while the search still runs, so the enabled button is
        // required too. Both are read under one hold of the lock.
        const bool done = search->resultList->CountItems() == 2 && search->findButton->IsEnabled();
        search->Unlock();
        return done;
    }));

    std::vector<std::string> leaves;
    ASSERT_TRUE(findMessenger.LockTarget());
    for (int32 row = 0; row < search->resultList->CountItems(); ++row) {
        const MP3* result = static_cast<MP3*>(search->resultList->ItemAt(row));
        leaves.push_back(result->GetDetails());
        EXPECT_EQ(result->nick, "loopfan");
        EXPECT_EQ(result->connection, 7);
        EXPECT_EQ(result->size,
                  std::to_string(std::filesystem::file_size(shared.Path() / result->details)));
        EXPECT_FALSE(result->bitrate.empty());
        EXPECT_FALSE(result->frequency.empty());
        EXPECT_FALSE(result->length.empty());
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // the message begins with the quoted remote path; whatever follows it is left open.
        EXPECT_EQ(std::string(result->GetMessage()).rfind("\"C:\\Music\\" + result->details, 0),
                  0u);
    }
    // Neighbouring rows must differ in shading, whichever of them is the shaded one.
    EXPECT_NE(static_cast<MP3*>(search->resultList->ItemAt(0))->shaded,
              static_cast<MP3*>(search->resultList->ItemAt(1))->shaded);
    search->Unlock();
    // The order in which the results arrive is not part of the test, so the names are sorted
    // before they are compared.
    std::sort(leaves.begin(), leaves.end());
    EXPECT_EQ(leaves, (std::vector<std::string>{"The Loopbacks - Localhost Blues.mp3",
                                                "The Loopbacks - Port Zero.mp3"}));

    ASSERT_EQ(kits::SimulateSelectRow(search->resultList, 1), B_OK);
    ASSERT_EQ(kits::SimulateClick(search->getButton), B_OK);
    ASSERT_TRUE(findMessenger.LockTarget());
    // Either song may be in row 1, so its name is read from the list and used for the expected
    // request and the stored file.
    const std::string chosen = static_cast<MP3*>(search->resultList->ItemAt(1))->details;
    search->Unlock();

    std::vector<std::string> sent;
    ASSERT_TRUE(WaitFor([&] {
        // Each poll reads the log anew. Without the clear, frames seen by an earlier poll would be
        // counted again.
        sent.clear();
        for (const auto& frame : network.ReadFrameLog()) {
            if (frame.nick == "tester" && (frame.type == 200 || frame.type == 203))
                sent.push_back(std::to_string(frame.type) + " " + frame.payload);
        }
        return sent.size() == 2;
    }));
    EXPECT_EQ(sent[0], "200 FILENAME CONTAINS \"Loopbacks\" MAX_RESULTS 100");
    EXPECT_EQ(sent[1], "203 loopfan \"C:\\Music\\" + chosen + "\"");

    // The server answers with the holder's address and the file comes over;
    // the download is over before the main window may go.
    const std::filesystem::path fetched = settingsHome.Path() / "downloads" / chosen;
    const auto expected = std::filesystem::file_size(shared.Path() / chosen);
    EXPECT_TRUE(WaitFor([&] {
        // The overload with an error code does not throw while the file is still missing; the poll
        // just fails and is tried again.
        std::error_code error;
        return window->Client().GetDownloads().Running() == 0 &&
               std::filesystem::file_size(fetched, error) == expected && !error;
    })) << ::testing::PrintToString(Texts());
}

} // namespace

namespace {

TEST_F(SearchNetworkTest, ANameInWindows1252IsShownRightAskedForInItsBytesAndStoredAsUtf8) {
    // An older peer's file whose name is Windows-1252: "Björk" with 0xf6.
    const std::string rawName = "Bj\xf6rk - Hyperballad Demo.mp3";
    // The single byte 0xf6 becomes the two bytes 0xc3 0xb6 in UTF-8, so the shown name is one byte
    // longer than the raw one.
    const std::string shownName = "Bj\xc3\xb6rk - Hyperballad Demo.mp3";
    TempDir oldShare;
    std::string contents;
    // Seven shares no factor with 256, so the bytes run through all 256 values before repeating.
    // Zero bytes and line ends are among them, which a text-mode copy could spoil.
    for (int i = 0; i < 5000; ++i)
        contents += static_cast<char>((i * 7) & 0xff);
    {
        // The block closes the stream, so the whole file is on disk before the peer is given the
        // directory.
        std::ofstream out(oldShare.Path() / rawName, std::ios::binary);
        out << contents;
    }
    TestPeerOptions peer;
    peer.nick = "oldpeer";
    peer.shareDir = oldShare.Path().string();
    ASSERT_TRUE(network.AddPeer(peer).has_value());

    // The search word is plain ASCII and so the same in both encodings; the test turns on the name
    // that comes back.
    ASSERT_EQ(kits::SimulateTyping(search->artistField, "Hyperballad"), B_OK);
    ASSERT_EQ(kits::SimulateClick(search->findButton), B_OK);
    ASSERT_TRUE(WaitFor([this] {
        if (!findMessenger.LockTarget())
            return false;
        const bool done = search->resultList->CountItems() == 1 && search->findButton->IsEnabled();
        search->Unlock();
        return done;
    }));
    ASSERT_TRUE(findMessenger.LockTarget());
    const MP3* row = static_cast<MP3*>(search->resultList->ItemAt(0));
    EXPECT_EQ(row->ColumnText(kNameColumn), shownName);
    search->Unlock();

    ASSERT_EQ(kits::SimulateInvokeRow(search->resultList, 0), B_OK);
    std::string asked;
    ASSERT_TRUE(WaitFor([&] {
        for (const auto& frame : network.ReadFrameLog()) {
            if (frame.nick == "tester" && frame.type == 203)
                asked = frame.payload;
        }
        return !asked.empty();
    }));
    EXPECT_EQ(asked, "oldpeer \"C:\\Music\\" + rawName + "\"");

    const std::filesystem::path fetched = settingsHome.Path() / "downloads" / shownName;
    EXPECT_TRUE(WaitFor([&] {
        // A file that is not there yet reads as an empty string, which differs from the contents,
        // so the poll goes on.
        std::ifstream in(fetched, std::ios::binary);
        const std::string got((std::istreambuf_iterator<char>(in)), {});
        return window->Client().GetDownloads().Running() == 0 && got == contents;
    })) << ::testing::PrintToString(Texts());
    EXPECT_FALSE(std::filesystem::exists(settingsHome.Path() / "downloads" / rawName));
}

} // namespace
