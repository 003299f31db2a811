// Two copies of Quaver, each a process with its own settings, data port and
// folders, meet through the test network and use it as their users would:
// through their windows' commands, with scripted peers as the other users.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "QuaverProcess.h"
#include "testing/TestNetwork.h"
#include "testing/TestSupport.h"

namespace e2e {
namespace {

using testing_support::TempDir;
using testing_support::TestFrame;
using testing_support::TestNetwork;
using testing_support::TestPeerOptions;

// Song names of tools/testnet/mp3gen.py, by index.
constexpr int kLocalhostBlues = 2;  // "The Loopbacks - Localhost Blues"
constexpr int kSixteenBits = 3;     // "Packet Choir - Sixteen Bits"
constexpr int kHandshake = 7;       // "Null Modem - Handshake"
constexpr int kMessageOfTheDay = 9; // "Quiet Servers - Message of the Day"

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A port nothing listens on now, on 127.0.0.1.
int FreePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(s);
    return port;
}

// Writes count generated MP3 files, from song index first, into directory.
bool GenerateSongs(const std::string& directory, int first, int count, const std::string& seed) {
    const std::string command = "python3 '" + testing_support::SourceDir() +
                                "/tools/testnet/mp3gen.py' '" + directory + "' --count " +
                                std::to_string(count) + " --first " + std::to_string(first) +
                                " --seed '" + seed + "' >/dev/null";
    return std::system(command.c_str()) == 0;
}

// One copy of Quaver and its folders below root/name.
struct Copy {
    Copy(const TempDir& root, const std::string& nick)
        : home(root / nick), share(home + "/" + nick + "-share"), downloads(home + "/downloads"),
          process(nick, home) {
        std::filesystem::create_directories(share);
        std::filesystem::create_directories(downloads);
    }

    // The name the share scan announces for a file of the share folder.
    std::string Announced(const std::string& leaf) const {
        return std::filesystem::path(share).filename().string() + "/" + leaf;
    }

    std::string home;
    std::string share;
    std::string downloads;
    QuaverProcess process;
};

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartNetwork();
        ASSERT_TRUE(network->IsRunning());
    }

    void StartNetwork(int indexPort = 0, int directoryPort = 0) {
        std::vector<std::string> args;
        if (indexPort > 0) {
            args = {"--index-port", std::to_string(indexPort), "--directory-port",
                    std::to_string(directoryPort)};
        }
        frameLog = root / ("frames" + std::to_string(++networks) + ".log");
        network = std::make_unique<TestNetwork>(frameLog, args);
    }

    // Starts a copy that shares one generated song; it reaches the index
    // server through the directory server, or straight when direct is set.
    // A firewalled copy has the data port 0; hotlist is its HOTLIST setting.
    std::unique_ptr<Copy> StartCopy(const std::string& nick, int song, bool direct,
                                    bool firewalled = false, const std::string& hotlist = "") {
        auto copy = std::make_unique<Copy>(root, nick);
        EXPECT_TRUE(GenerateSongs(copy->share, song, 1, nick));
        QuaverSettings settings;
        settings.user = nick;
        settings.port = firewalled ? "0" : std::to_string(FreePort());
        settings.email = nick + "@example.invalid";
        settings.shareDir = copy->share;
        settings.downloadPath = copy->downloads;
        settings.hotlist = hotlist;
        if (direct)
            settings.index = "127.0.0.1:" + std::to_string(network->IndexPort());
        else
            settings.server = "127.0.0.1:" + std::to_string(network->DirectoryPort());
        copy->process.WriteSettings(settings);
        EXPECT_TRUE(copy->process.Start(QUAVER_NODE_PROGRAM)) << nick << " did not start";
        return copy;
    }

    // Connects and waits until the server has every file of the share folder.
    void LogIn(Copy& copy, long times = 1) {
        ASSERT_TRUE(copy.process.Ok("connect"));
        ASSERT_TRUE(copy.process.WaitForLine("Login completed", times)) << copy.process.LogText();
        // The server's statistics line (type 214) follows its login acknowledgement,
        // and the incoming thread handles frames one after another: once it is
        // logged, the acknowledgement's share scan and its release of the
        // search window's Find button are over.
        ASSERT_TRUE(WaitFor(
            [&] {
                long statistics = 0;
                for (const LogLine& line : copy.process.Lines())
                    statistics += line.text.rfind("Server: ", 0) == 0 ? 1 : 0;
                return statistics >= times;
            },
            std::chrono::seconds(20)))
            << copy.process.LogText();
        for (const auto& entry : std::filesystem::directory_iterator(copy.share)) {
            const std::string announced = copy.Announced(entry.path().filename().string());
            ASSERT_TRUE(WaitFor([&] {
                return Announcement(copy.process.name, announced).has_value();
            })) << announced
                << " was not announced\n"
                << copy.process.LogText();
        }
    }

    // The share frame (type 100) the server received from nick for the file
    // announced as name.
    std::optional<TestFrame> Announcement(const std::string& nick, const std::string& name) {
        for (const TestFrame& frame : network->ReadFrameLog()) {
            if (frame.nick == nick && frame.type == 100 &&
                frame.payload.rfind("\"" + name + "\" ", 0) == 0)
                return frame;
        }
        return std::nullopt;
    }

    // How many frames of this type the server has received from nick.
    size_t Frames(const std::string& nick, int type) {
        size_t count = 0;
        for (const TestFrame& frame : network->ReadFrameLog())
            count += frame.nick == nick && frame.type == type ? 1 : 0;
        return count;
    }

    // Searches from copy's search window and waits for the end of the
    // results; the rows.
    std::vector<JsonValue> Search(Copy& copy, const std::string& artist, const std::string& song) {
        QuaverProcess& q = copy.process;
        const size_t before = Frames(q.name, 200);
        EXPECT_TRUE(q.Ok("show-find"));
        EXPECT_TRUE(q.Ok("search\t" + artist + "\t" + song));
        // Once the query has reached the server, the press has been handled
        // (a window handles its messages under its lock); from then on Find
        // is enabled again only by the end of the results.
        EXPECT_TRUE(WaitFor([&] { return Frames(q.name, 200) > before; }))
            << "no query from " << q.name;
        std::vector<JsonValue> rows;
        const bool ended = WaitFor([&] {
            const std::optional<JsonValue> results = q.Command("results");
            if (!results || !results->Bool("findEnabled"))
                return false;
            rows = results->Get("rows")->items;
            return true;
        });
        EXPECT_TRUE(ended) << "the results of " << artist << " " << song << " did not end";
        return rows;
    }

    // Waits until path holds exactly expected.
    static bool WaitForContents(const std::string& path, const std::string& expected) {
        return WaitFor([&] { return Contents(path) == expected; }, std::chrono::seconds(20));
    }

    // The transfer windows of copy titled title that still show a row.
    static std::vector<JsonValue> TransferRows(QuaverProcess& q, const std::string& title) {
        std::vector<JsonValue> rows;
        const std::optional<JsonValue> reply = q.Command("windows");
        if (!reply || reply->Get("windows") == nullptr)
            return rows;
        for (const JsonValue& window : reply->Get("windows")->items) {
            if (window.String("title") != title)
                continue;
            for (const JsonValue& row : window.Get("rows")->items)
                rows.push_back(row);
        }
        return rows;
    }

    // The rows of the named list in copy's first window titled title.
    static std::vector<std::string> Rows(QuaverProcess& q, const std::string& title,
                                         const std::string& list) {
        std::vector<std::string> rows;
        const std::optional<JsonValue> reply = q.Command("rows\t" + title + "\t" + list);
        if (reply && reply->Get("rows") != nullptr) {
            for (const JsonValue& row : reply->Get("rows")->items)
                rows.push_back(row.text);
        }
        return rows;
    }

    static std::string Text(QuaverProcess& q, const std::string& title, const std::string& view) {
        const std::optional<JsonValue> reply = q.Command("text\t" + title + "\t" + view);
        return reply ? reply->String("text") : std::string();
    }

    static bool HasRow(QuaverProcess& q, const std::string& title, const std::string& list,
                       const std::string& row) {
        const std::vector<std::string> rows = Rows(q, title, list);
        return std::find(rows.begin(), rows.end(), row) != rows.end();
    }

    // Chooses a People menu item that prompts for a name, and answers it.
    static bool AskAbout(QuaverProcess& q, const std::string& item, const std::string& prompt,
                         const std::string& nick) {
        return q.Ok("pick\tPeople\t" + item) && q.Ok("type\t" + prompt + "\ttxtName\t" + nick) &&
               q.Ok("click\t" + prompt + "\tcmdOK");
    }

    TempDir root;
    std::string frameLog;
    int networks = 0;
    std::unique_ptr<TestNetwork> network;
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

    // Nothing failed on the way.
    for (Copy* copy : {alice.get(), bob.get()}) {
        for (const LogLine& line : copy->process.Lines()) {
            for (const char* failure : {"Error", "An Error", "Could", "Download Of", "Maximum"})
                EXPECT_NE(line.text.rfind(failure, 0), 0u)
                    << copy->process.name << ": " << line.text;
        }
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
    dave.generate = 1;
    dave.firstSong = kMessageOfTheDay;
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
    // open until they are cancelled. Two run at a time; a third is refused.
    const std::string motd = "Quiet Servers - Message of the Day.mp3";
    const std::string original = Contents(dave.shareDir + "/" + motd);
    const long half = static_cast<long>(original.size() / 2);
    auto stalled = [&](size_t count) {
        return WaitFor([&] {
            const std::vector<JsonValue> transfers = TransferRows(q, "Quaver Download");
            if (transfers.size() != count)
                return false;
            for (const JsonValue& row : transfers) {
                if (row.Int("value") != half)
                    return false;
            }
            return true;
        });
    };
    rows = Search(*alice, "Quiet Servers", "");
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_TRUE(q.Ok("get\t0"));
    ASSERT_TRUE(stalled(1)) << "the download did not stop at half of " << original.size();
    const std::vector<JsonValue> transfers = TransferRows(q, "Quaver Download");
    EXPECT_EQ(transfers[0].String("label"), "\"C:\\Music\\" + motd);
    EXPECT_EQ(transfers[0].Int("max"), long(original.size()));
    ASSERT_TRUE(q.Ok("get\t0"));
    ASSERT_TRUE(stalled(2));
    ASSERT_TRUE(q.Ok("get\t0"));
    EXPECT_TRUE(q.WaitForLine("Maximum Downloads Exceeded")) << q.LogText();

    // Cancel closes the connection and the window; the part that arrived stays.
    ASSERT_TRUE(q.Ok("cancel\tQuaver Download"));
    EXPECT_TRUE(WaitFor([&] { return TransferRows(q, "Quaver Download").size() == 1; }))
        << "the transfer window closes";
    const std::vector<std::string> partials = {alice->downloads + "/" + motd,
                                               alice->downloads + "/Quiet Servers - Message of "
                                                                  "the Day (1).mp3"};
    EXPECT_TRUE(WaitFor([&] {
        return Contents(partials[0]) == original.substr(0, half) ||
               Contents(partials[1]) == original.substr(0, half);
    })) << "the part that arrived stays";
    EXPECT_TRUE(WaitFor([&] {
        const std::optional<JsonValue> uploads = network->PeerUploads("dave");
        return uploads && uploads->Get("uploads")->items.size() == 2;
    }));

    // The cancelled download has freed its place: the next one runs.
    ASSERT_TRUE(q.Ok("get\t0"));
    EXPECT_TRUE(stalled(2)) << q.LogText();
    EXPECT_EQ(q.Count("Maximum Downloads Exceeded"), 1);
    for (int left = 2; left > 0; --left) {
        ASSERT_TRUE(q.Ok("cancel\tQuaver Download"));
        ASSERT_TRUE(WaitFor([&] {
            return TransferRows(q, "Quaver Download").size() == static_cast<size_t>(left - 1);
        }));
    }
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
            EXPECT_NE(line.text.rfind("[", 0), 0u) << copy->process.name << ": " << line.text;
    }
    EXPECT_EQ(a.Quit(), 0);
    EXPECT_EQ(b.Quit(), 0);
}

} // namespace
} // namespace e2e
