// Two copies of Quaver, each a process with its own settings, data port and
// folders, meet through the test network and use it as their users would:
// through their windows' commands, with scripted peers as the other users.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <set>

#include <gtest/gtest.h>

#include "EndToEndFixture.h"
#include "transfer/TransferStateFile.h"

namespace e2e {
namespace {

class EndToEndTest : public EndToEndFixture {
protected:
    EndToEndTest() : EndToEndFixture(QUAVER_NODE_PROGRAM) {}
};

TEST_F(EndToEndTest, TwoCopiesFindAndFetchEachOthersFiles) {
    std::unique_ptr<Copy> alice = StartCopy("alice", kSixteenBits, false);
    std::unique_ptr<Copy> bob = StartCopy("bob", kLocalhostBlues, true);
    LogIn(*alice);
    LogIn(*bob);
    for (Copy* copy : {alice.get(), bob.get()}) {
        const std::optional<LogLine> login = copy->process.FindLine("Login completed");
        ASSERT_TRUE(login.has_value());
        EXPECT_EQ(login->blue, 255) << "a status line";
        EXPECT_TRUE(copy->process.FindLine("Sharing MP3's...").has_value());
    }
    const std::string blues = "The Loopbacks - Localhost Blues.mp3";
    const std::string sixteen = "Packet Choir - Sixteen Bits.mp3";
    const std::optional<TestFrame> announced = Announcement("bob", bob->Announced(blues));
    ASSERT_TRUE(announced.has_value());
    EXPECT_NE(announced->payload.find(
                  " " + std::to_string(std::filesystem::file_size(bob->share + "/" + blues)) + " "),
              std::string::npos)
        << announced->payload;

    // Alice finds Bob's file and fetches it from Bob's data port.
    std::vector<JsonValue> rows = Search(*alice, "Loopbacks", "Localhost");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].String("nick"), "bob");
    EXPECT_EQ(rows[0].String("details"), blues);
    EXPECT_EQ(rows[0].String("line").rfind("\"" + bob->Announced(blues) + "\" ", 0), 0u)
        << rows[0].String("line");
    ASSERT_TRUE(alice->process.Ok("get\t0"));
    EXPECT_TRUE(WaitForContents(alice->downloads + "/" + blues, Contents(bob->share + "/" + blues)))
        << alice->process.LogText() << bob->process.LogText();
    EXPECT_TRUE(bob->process.WaitForLine("Upload Of " + bob->Announced(blues) + " Acknowledged"));
    // The requester's name keeps the space that came before the quoted file
    // name in its request, hence two spaces after it.
    EXPECT_TRUE(
        bob->process.WaitForLine("Transfer of " + bob->Announced(blues) + " to alice  successful"))
        << bob->process.LogText();

    // And Bob fetches Alice's.
    rows = Search(*bob, "Packet Choir", "Sixteen");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].String("nick"), "alice");
    ASSERT_TRUE(bob->process.Ok("get\t0"));
    EXPECT_TRUE(
        WaitForContents(bob->downloads + "/" + sixteen, Contents(alice->share + "/" + sixteen)))
        << alice->process.LogText() << bob->process.LogText();
    EXPECT_TRUE(alice->process.WaitForLine("Transfer of " + alice->Announced(sixteen) +
                                           " to bob  successful"))
        << alice->process.LogText();

    // The log says where each file went, and nothing failed on the way.
    EXPECT_TRUE(alice->process.WaitForLine("Download Of " + bob->Announced(blues) +
                                           " Complete: " + alice->downloads + "/" + blues));
    EXPECT_TRUE(bob->process.WaitForLine("Download Of " + alice->Announced(sixteen) +
                                         " Complete: " + bob->downloads + "/" + sixteen));
    for (Copy* copy : {alice.get(), bob.get()}) {
        for (const LogLine& line : copy->process.Lines()) {
            for (const char* failure : {"Error", "An Error", "Could", "Cannot", "Ignored"})
                EXPECT_NE(line.text.rfind(failure, 0), 0u)
                    << copy->process.name << ": " << line.text;
            if (line.text.rfind("Download Of", 0) == 0) {
                EXPECT_EQ(line.blue, 255) << "a status line: " << line.text;
            }
        }
        EXPECT_FALSE(std::filesystem::exists(copy->downloads + "/" + blues + ".part"));
    }
    EXPECT_EQ(alice->process.Quit(), 0);
    EXPECT_EQ(bob->process.Quit(), 0);
}

TEST_F(EndToEndTest, AFirewalledCopySharesByPushingToTheOtherCopy) {
    std::unique_ptr<Copy> alice = StartCopy("alice", kSixteenBits, false);
    std::unique_ptr<Copy> bob = StartCopy("bob", kLocalhostBlues, true, true);
    LogIn(*alice);
    LogIn(*bob);
    const std::string blues = "The Loopbacks - Localhost Blues.mp3";
    std::vector<JsonValue> rows = Search(*alice, "Loopbacks", "Localhost");
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_TRUE(alice->process.Ok("get\t0"));
    EXPECT_TRUE(alice->process.WaitForLine("Asking Remote client for file"));
    // The server orders Bob, who takes no connections, to push (501).
    EXPECT_TRUE(WaitForContents(alice->downloads + "/" + blues, Contents(bob->share + "/" + blues)))
        << alice->process.LogText() << bob->process.LogText();
    // The push shows in the download's own window: one window, not two
    // (transfer windows stay a few seconds after their rows end).
    std::multiset<std::string> titles;
    if (const std::optional<JsonValue> reply = alice->process.Command("windows")) {
        for (const JsonValue& window : reply->Get("windows")->items)
            titles.insert(window.String("title"));
    }
    EXPECT_EQ(titles.count("Quaver Download"), 1u);
    EXPECT_EQ(titles.count("Upload From User"), 0u);
    EXPECT_TRUE(
        bob->process.WaitForLine("Transfer of " + bob->Announced(blues) + " to alice successful"))
        << bob->process.LogText();
    EXPECT_TRUE(
        alice->process.WaitForLine("Succesfully Received " + bob->Announced(blues) + " from bob "))
        << alice->process.LogText();
    EXPECT_TRUE(WaitFor([&] { return Frames("bob", 221) == 1; }));
    EXPECT_EQ(Frames("bob", 220), 1u);
    EXPECT_EQ(bob->process.Count("[501]"), 0);
    EXPECT_EQ(alice->process.Quit(), 0);
    EXPECT_EQ(bob->process.Quit(), 0);
    // Kept as complete, under its own name: the next start fetches nothing.
    const std::optional<TransferStateRead> kept =
        ParseTransferState(Contents(alice->home + "/.local/state/quaver/transfers"),
                           std::filesystem::canonical(alice->downloads).string());
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->entries.size(), 1u);
    EXPECT_EQ(kept->entries[0].state, KeptState::Complete);
    EXPECT_EQ(std::filesystem::path(kept->entries[0].localPath).filename(), blues);
}

TEST_F(EndToEndTest, AFirewalledHolderPushesTwoDownloadsRunAtATimeAndCancelKeepsWhatArrived) {
    TempDir peerFiles;
    TestPeerOptions carol;
    carol.nick = "carol";
    carol.dataPort = 0;
    carol.shareDir = peerFiles / "carol";
    carol.generate = 1;
    carol.firstSong = kHandshake;
    ASSERT_TRUE(network->AddPeer(carol).has_value());
    TestPeerOptions dave;
    dave.nick = "dave";
    dave.shareDir = peerFiles / "dave";
    dave.generate = 3; // Port Zero, Little Endian, Encore
    dave.firstSong = 4;
    dave.misbehave = "stall"; // sends half the file, then waits for the end
    ASSERT_TRUE(network->AddPeer(dave).has_value());

    std::unique_ptr<Copy> alice = StartCopy("alice", kSixteenBits, false);
    LogIn(*alice);
    QuaverProcess& q = alice->process;

    // Carol has no data port: asked through the server, she pushes the file.
    const std::string handshake = "Null Modem - Handshake.mp3";
    std::vector<JsonValue> rows = Search(*alice, "Null Modem", "Handshake");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].String("nick"), "carol");
    ASSERT_TRUE(q.Ok("get\t0"));
    EXPECT_TRUE(q.WaitForLine("Asking Remote client for file")) << q.LogText();
    EXPECT_TRUE(WaitForContents(alice->downloads + "/" + handshake,
                                Contents(carol.shareDir + "/" + handshake)))
        << q.LogText();
    EXPECT_TRUE(q.WaitForLine("Succesfully Received C:\\Music\\" + handshake + " from carol "))
        << q.LogText();

    // Dave stops halfway through every file he sends, so his downloads stay
    // open until they are cancelled. Two run at a time; a third waits; a file
    // asked for again while it downloads is that download.
    const std::string portZero = "The Loopbacks - Port Zero.mp3";
    const std::string encore = "Demo Band - Encore.mp3";
    const std::string original = Contents(dave.shareDir + "/" + portZero);
    const long half = static_cast<long>(original.size() / 2);
    auto stalled = [&](size_t count) {
        return WaitFor([&] {
            const std::vector<JsonValue> transfers = TransferRows(q, "Quaver Download");
            if (transfers.size() != count)
                return false;
            for (const JsonValue& row : transfers) {
                if (row.Int("value") != row.Int("max") / 2)
                    return false;
            }
            return true;
        });
    };
    rows = Search(*alice, "The Loopbacks", "Port Zero");
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_TRUE(q.Ok("get\t0"));
    ASSERT_TRUE(stalled(1)) << "the download did not stop at half of " << original.size();
    const std::vector<JsonValue> transfers = TransferRows(q, "Quaver Download");
    EXPECT_EQ(transfers[0].String("label"), "\"C:\\Music\\" + portZero);
    EXPECT_EQ(transfers[0].Int("max"), long(original.size()));
    const size_t first = Frames("alice", 203);
    ASSERT_TRUE(q.Ok("get\t0"));
    EXPECT_TRUE(
        q.WaitForLine("Download Of C:\\Music\\" + portZero + " From dave Is Already Running"))
        << q.LogText();
    EXPECT_EQ(Frames("alice", 203), first) << "one download of the file";
    rows = Search(*alice, "Packet Choir", "Little Endian");
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_TRUE(q.Ok("get\t0"));
    ASSERT_TRUE(stalled(2));
    const size_t asked = Frames("alice", 203);
    rows = Search(*alice, "Demo Band", "Encore");
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_TRUE(q.Ok("get\t0"));
    EXPECT_TRUE(
        q.WaitForLine("Download Of C:\\Music\\" + encore + " From dave Queued: 0 Ahead Of It"))
        << q.LogText();
    EXPECT_EQ(Frames("alice", 203), asked) << "the server is asked only when a place frees";

    // Cancel closes the connection; the part that arrived stays in its .part,
    // and the waiting download takes the place.
    ASSERT_TRUE(q.Ok("cancel\tQuaver Download"));
    EXPECT_TRUE(q.WaitForLine("Download Of C:\\Music\\" + portZero + " Cancelled; " +
                              std::to_string(half) + " Of " + std::to_string(original.size()) +
                              " Bytes Kept In " + alice->downloads + "/" + portZero + ".part"))
        << q.LogText();
    EXPECT_TRUE(WaitFor([&] { return Frames("alice", 203) == asked + 1; }));
    ASSERT_TRUE(stalled(2));
    // Asked for again once cancelled, the file waits its turn, then resumes
    // that .part: Dave is asked for the rest only, and stalls half way
    // through it.
    rows = Search(*alice, "The Loopbacks", "Port Zero");
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_TRUE(q.Ok("get\t0"));
    EXPECT_TRUE(
        q.WaitForLine("Download Of C:\\Music\\" + portZero + " From dave Queued: 0 Ahead Of It"))
        << q.LogText();
    ASSERT_TRUE(q.Ok("cancel\tQuaver Download"));
    const long resumed = half + (long(original.size()) - half) / 2;
    EXPECT_TRUE(WaitFor([&] {
        const std::optional<JsonValue> uploads = network->PeerUploads("dave");
        if (!uploads || uploads->Get("uploads")->items.size() != 4)
            return false;
        const JsonValue& last = uploads->Get("uploads")->items[3];
        const std::vector<JsonValue> rows = TransferRows(q, "Quaver Download");
        return last.String("file").ends_with(portZero) && last.Int("offset") == half &&
               rows.size() == 2 &&
               (rows[0].Int("value") == resumed || rows[1].Int("value") == resumed);
    })) << q.LogText();
    EXPECT_FALSE(std::filesystem::exists(alice->downloads + "/" + portZero));
    for (int left = 2; left > 0; --left) {
        ASSERT_TRUE(q.Ok("cancel\tQuaver Download"));
        ASSERT_TRUE(WaitFor([&] {
            return TransferRows(q, "Quaver Download").size() == static_cast<size_t>(left - 1);
        }));
    }
    EXPECT_TRUE(WaitForContents(alice->downloads + "/" + portZero + ".part",
                                original.substr(0, static_cast<size_t>(resumed))))
        << "the resumed .part holds the file's beginning";
    EXPECT_EQ(q.Quit(), 0);
}

TEST_F(EndToEndTest, ADownloadCutShortByAStallingHolderResumesFromItsPartWhenItServesAgain) {
    TempDir peerFiles;
    TestPeerOptions erin;
    erin.nick = "erin";
    erin.shareDir = peerFiles / "erin";
    erin.generate = 1;
    erin.firstSong = kHandshake;
    erin.misbehave = "stall-once"; // stops half way through her first upload only
    ASSERT_TRUE(network->AddPeer(erin).has_value());
    std::unique_ptr<Copy> alice = StartCopy("alice", kSixteenBits, false);
    LogIn(*alice);
    QuaverProcess& q = alice->process;

    const std::string handshake = "Null Modem - Handshake.mp3";
    const std::string original = Contents(erin.shareDir + "/" + handshake);
    const long half = static_cast<long>(original.size() / 2);
    std::vector<JsonValue> rows = Search(*alice, "Null Modem", "Handshake");
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_TRUE(q.Ok("get\t0"));
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<JsonValue> transfers = TransferRows(q, "Quaver Download");
        return transfers.size() == 1 && transfers[0].Int("value") == half;
    })) << q.LogText();
    const std::vector<JsonValue> stalled = TransferRows(q, "Quaver Download");
    EXPECT_NE(stalled[0].String("figures").find(" of "), std::string::npos)
        << stalled[0].String("figures");
    ASSERT_TRUE(q.Ok("cancel\tQuaver Download"));
    const std::string part = alice->downloads + "/" + handshake + ".part";
    EXPECT_TRUE(q.WaitForLine("Download Of C:\\Music\\" + handshake + " Cancelled; " +
                              std::to_string(half) + " Of " + std::to_string(original.size()) +
                              " Bytes Kept In " + part))
        << q.LogText();
    EXPECT_EQ(Contents(part), original.substr(0, static_cast<size_t>(half)));
    EXPECT_FALSE(std::filesystem::exists(alice->downloads + "/" + handshake));

    // Asked again, Erin serves: the GET starts where the .part ends.
    ASSERT_TRUE(q.Ok("get\t0"));
    EXPECT_TRUE(WaitForContents(alice->downloads + "/" + handshake, original)) << q.LogText();
    EXPECT_TRUE(q.WaitForLine("Download Of C:\\Music\\" + handshake +
                              " Complete: " + alice->downloads + "/" + handshake));
    EXPECT_FALSE(std::filesystem::exists(part));
    const std::optional<JsonValue> uploads = network->PeerUploads("erin");
    ASSERT_TRUE(uploads.has_value());
    ASSERT_EQ(uploads->Get("uploads")->items.size(), 2u);
    EXPECT_EQ(uploads->Get("uploads")->items[0].Int("offset"), 0);
    EXPECT_EQ(uploads->Get("uploads")->items[1].Int("offset"), half);
    // The server heard of each download's data flow once.
    EXPECT_TRUE(WaitFor([&] {
        const std::optional<JsonValue> counts = network->TransferCounts("alice");
        return counts && counts->Int("218") == 2 && counts->Int("219") == 2;
    }));
    EXPECT_EQ(q.Quit(), 0);
}

TEST_F(EndToEndTest, ANewUserRegistersThroughTheFormAndIsFoundByTheOtherCopy) {
    std::unique_ptr<Copy> alice = StartCopy("alice", kSixteenBits, false);
    LogIn(*alice);

    // No settings file: the program opens its registration form at start.
    // The settings directory exists, as on any account (the program never
    // makes it).
    auto newcomer = std::make_unique<Copy>(root, "newcomer");
    std::filesystem::create_directories(newcomer->process.ConfigDir());
    ASSERT_TRUE(GenerateSongs(newcomer->share, kLocalhostBlues, 1, "newcomer"));
    QuaverProcess& q = newcomer->process;
    ASSERT_TRUE(q.Start(QUAVER_NODE_PROGRAM));
    const std::string form = "Registration";
    const std::pair<const char*, std::string> fields[] = {
        {"txtUsername", "newcomer"},
        {"txtPassword", "hunter2"},
        {"txtPort", std::to_string(FreePort())},
        {"txtEmail", "newcomer@example.invalid"},
        {"txtDownloadPath", newcomer->downloads},
        {"txtShared", newcomer->share},
        {"txtServer", "127.0.0.1:" + std::to_string(network->DirectoryPort())},
    };
    for (const auto& [field, text] : fields)
        ASSERT_TRUE(q.Ok("type\t" + form + "\t" + field + "\t" + text)) << field;
    // Saving registers the name: the program connects, checks the name, logs
    // in as a new user and announces its files.
    ASSERT_TRUE(q.Ok("click\t" + form + "\tcmdSave"));
    ASSERT_TRUE(q.WaitForLine("Login completed")) << q.LogText();
    const std::string blues = "The Loopbacks - Localhost Blues.mp3";
    ASSERT_TRUE(WaitFor([&] {
        return Announcement("newcomer", newcomer->Announced(blues)).has_value();
    })) << q.LogText();
    std::vector<TestFrame> frames = network->ReadFrameLog();
    auto sent = [&](int type, const std::string& start) {
        return std::any_of(frames.begin(), frames.end(), [&](const TestFrame& frame) {
            return frame.type == type && frame.payload.rfind(start, 0) == 0;
        });
    };
    EXPECT_TRUE(sent(7, "newcomer")) << "the name check";
    EXPECT_TRUE(sent(6, "newcomer hunter2 ")) << "the new user's login";
    EXPECT_NE(Contents(q.ConfigDir() + "/Quaver.prefs").find("USER=newcomer\n"), std::string::npos);

    // Alice finds and fetches the newcomer's file.
    const std::vector<JsonValue> rows = Search(*alice, "Loopbacks", "");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].String("nick"), "newcomer");
    ASSERT_TRUE(alice->process.Ok("get\t0"));
    EXPECT_TRUE(
        WaitForContents(alice->downloads + "/" + blues, Contents(newcomer->share + "/" + blues)))
        << alice->process.LogText() << q.LogText();

    // Registered now, the next connect logs in as a known user.
    ASSERT_TRUE(q.Ok("disconnect"));
    ASSERT_TRUE(q.WaitForLine("Disconnected"));
    LogIn(*newcomer, 2);
    frames = network->ReadFrameLog();
    EXPECT_TRUE(sent(2, "newcomer hunter2 ")) << "the login";
    EXPECT_EQ(q.Quit(), 0);
    EXPECT_EQ(alice->process.Quit(), 0);
}

TEST_F(EndToEndTest, BothCopiesNoticeTheServerGoingAwayAndConnectAgain) {
    std::unique_ptr<Copy> alice = StartCopy("alice", kSixteenBits, false);
    std::unique_ptr<Copy> bob = StartCopy("bob", kLocalhostBlues, true);
    LogIn(*alice);
    LogIn(*bob);
    const int indexPort = network->IndexPort();
    const int directoryPort = network->DirectoryPort();

    network.reset();
    for (Copy* copy : {alice.get(), bob.get()}) {
        ASSERT_TRUE(copy->process.WaitForLine("Server connection closed"))
            << copy->process.LogText();
        const std::optional<LogLine> closed = copy->process.FindLine("Server connection closed");
        EXPECT_EQ(closed->red, 255) << "an error line";
        EXPECT_EQ(closed->blue, 0);
    }

    // A new network on the same ports: both connect again with the same
    // settings, log in and announce their files anew.
    StartNetwork(indexPort, directoryPort);
    ASSERT_TRUE(network->IsRunning());
    LogIn(*alice, 2);
    LogIn(*bob, 2);
    const std::vector<JsonValue> rows = Search(*alice, "Loopbacks", "Localhost");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].String("nick"), "bob");

    // Disconnect ends a live connection quietly.
    ASSERT_TRUE(bob->process.Ok("disconnect"));
    EXPECT_TRUE(bob->process.WaitForLine("Disconnected"));
    EXPECT_EQ(bob->process.Count("Server connection closed"), 1);
    EXPECT_EQ(alice->process.Quit(), 0);
    EXPECT_EQ(bob->process.Quit(), 0);
}

TEST_F(EndToEndTest, TwoCopiesBrowseMessageFollowAndMeetEachOther) {
    std::unique_ptr<Copy> alice = StartCopy("alice", kSixteenBits, false, false, "bob");
    std::unique_ptr<Copy> bob = StartCopy("bob", kLocalhostBlues, true);
    QuaverProcess& a = alice->process;
    QuaverProcess& b = bob->process;
    LogIn(*alice);
    LogIn(*bob);
    EXPECT_EQ(Frames("alice", 208), 1u) << "the hotlist goes out at the login";

    // Bob came online after Alice: her hotlist shows him when she opens it.
    ASSERT_TRUE(a.Ok("pick\tPeople\tHotlist"));
    EXPECT_TRUE(WaitFor([&] { return HasRow(a, "Hotlist", "Names", "bob online"); }))
        << ::testing::PrintToString(Rows(a, "Hotlist", "Names"));
    // Bob adds Alice, who is online already.
    ASSERT_TRUE(b.Ok("pick\tPeople\tHotlist"));
    ASSERT_TRUE(b.Ok("type\tHotlist\ttxtNick\talice"));
    ASSERT_TRUE(b.Ok("click\tHotlist\tcmdAdd"));
    EXPECT_TRUE(WaitFor([&] { return HasRow(b, "Hotlist", "Names", "alice online"); }))
        << ::testing::PrintToString(Rows(b, "Hotlist", "Names"));
    EXPECT_TRUE(WaitFor([&] { return Frames("bob", 207) == 1; }));
    EXPECT_NE(Contents(b.ConfigDir() + "/Quaver.prefs").find("HOTLIST=alice\n"), std::string::npos);

    // Alice browses Bob's files and fetches one from the list.
    const std::string blues = "The Loopbacks - Localhost Blues.mp3";
    ASSERT_TRUE(AskAbout(a, "Browse...", "Browse", "bob"));
    EXPECT_TRUE(WaitFor([&] { return Text(a, "Files of bob", "txtCount") == "1 file"; }))
        << Text(a, "Files of bob", "txtCount");
    EXPECT_EQ(Rows(a, "Files of bob", "Found"), std::vector<std::string>{blues});
    ASSERT_TRUE(a.Ok("select\tFiles of bob\tFound\t0"));
    ASSERT_TRUE(a.Ok("click\tFiles of bob\tcmdGet"));
    EXPECT_TRUE(WaitForContents(alice->downloads + "/" + blues, Contents(bob->share + "/" + blues)))
        << a.LogText() << b.LogText();

    // Who is Bob: a block of status lines in Alice's log.
    ASSERT_TRUE(AskAbout(a, "Who Is...", "Who Is", "bob"));
    EXPECT_TRUE(a.WaitForLine("Who is bob:")) << a.LogText();
    EXPECT_TRUE(a.WaitForLine("  Shared: 1 files")) << a.LogText();

    // Alice writes to Bob; his conversation window opens by itself, and he answers.
    ASSERT_TRUE(AskAbout(a, "Message...", "Message", "bob"));
    ASSERT_TRUE(a.Ok("type\tMessage bob\ttxtMessage\thello bob"));
    ASSERT_TRUE(a.Ok("click\tMessage bob\tcmdSend"));
    EXPECT_TRUE(WaitFor([&] {
        return Text(b, "Message alice", "Conversation").find("alice: hello bob\n") !=
               std::string::npos;
    })) << b.LogText();
    ASSERT_TRUE(b.Ok("type\tMessage alice\ttxtMessage\thi alice"));
    ASSERT_TRUE(b.Ok("click\tMessage alice\tcmdSend"));
    EXPECT_TRUE(WaitFor([&] {
        return Text(a, "Message bob", "Conversation").find("bob: hi alice\n") != std::string::npos;
    })) << Text(a, "Message bob", "Conversation");

    // Both join a new channel from the channel list and talk there.
    for (QuaverProcess* q : {&a, &b}) {
        ASSERT_TRUE(q->Ok("pick\tPeople\tChannels"));
        EXPECT_TRUE(WaitFor([&] { return HasRow(*q, "Channels", "ChannelList", "Lobby"); }));
        ASSERT_TRUE(q->Ok("type\tChannels\ttxtChannel\tQuaverFans"));
        ASSERT_TRUE(q->Ok("click\tChannels\tcmdJoin"));
        ASSERT_TRUE(WaitFor([&] { return HasRow(*q, "QuaverFans", "Members", q->name); }))
            << q->name << " did not join";
    }
    EXPECT_TRUE(WaitFor([&] { return HasRow(a, "QuaverFans", "Members", "bob"); }));
    EXPECT_EQ(Rows(b, "QuaverFans", "Members"), (std::vector<std::string>{"alice", "bob"}));
    ASSERT_TRUE(b.Ok("type\tQuaverFans\ttxtMessage\thello fans"));
    ASSERT_TRUE(b.Ok("click\tQuaverFans\tcmdSend"));
    EXPECT_TRUE(WaitFor([&] {
        return Text(a, "QuaverFans", "Conversation").find("bob: hello fans\n") != std::string::npos;
    })) << Text(a, "QuaverFans", "Conversation");
    // The server's echo of Bob's own line is not shown twice.
    EXPECT_TRUE(WaitFor([&] { return Frames("bob", 402) == 1; }));
    ASSERT_TRUE(b.Ok("type\tQuaverFans\ttxtMessage\tsecond"));
    ASSERT_TRUE(b.Ok("click\tQuaverFans\tcmdSend"));
    EXPECT_TRUE(WaitFor([&] {
        return Text(a, "QuaverFans", "Conversation").find("bob: second\n") != std::string::npos;
    }));
    const std::string own = Text(b, "QuaverFans", "Conversation");
    EXPECT_EQ(own.find("bob: hello fans"), own.rfind("bob: hello fans")) << own;

    // Bob leaves the channel, then the network: Alice sees both.
    ASSERT_TRUE(b.Ok("click\tQuaverFans\tcmdLeave"));
    EXPECT_TRUE(WaitFor([&] { return !HasRow(a, "QuaverFans", "Members", "bob"); }));
    ASSERT_TRUE(b.Ok("disconnect"));
    EXPECT_TRUE(WaitFor([&] { return HasRow(a, "Hotlist", "Names", "bob offline"); }))
        << ::testing::PrintToString(Rows(a, "Hotlist", "Names"));

    for (Copy* copy : {alice.get(), bob.get()}) {
        for (const LogLine& line : copy->process.Lines())
            EXPECT_NE(line.text.rfind('[', 0), 0u) << copy->process.name << ": " << line.text;
    }
    EXPECT_EQ(a.Quit(), 0);
    EXPECT_EQ(b.Quit(), 0);
}

} // namespace
} // namespace e2e
