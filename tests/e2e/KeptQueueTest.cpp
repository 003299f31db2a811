// A queue of twenty downloads survives the program being killed at random
// moments: started again, the copy takes back every download it had, asks
// for them anew once logged in, resumes the .part files, and ends with every
// file byte-identical and none twice.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "EndToEndFixture.h"
#include "transfer/TransferStateFile.h"

namespace e2e {
namespace {

class KeptQueueTest : public EndToEndFixture {
protected:
    KeptQueueTest() : EndToEndFixture(QUAVER_NODE_PROGRAM) {}
};

// Writes count generated songs of 1500 frames into folder, named
// "Kept Queue NN.mp3" from first on.
bool Songs(const std::string& folder, int first, int count, const std::string& seed) {
    const std::string scratch = folder + "-scratch";
    std::filesystem::create_directories(folder);
    const std::string command =
        "python3 '" + testing_support::SourceDir() + "/tools/testnet/mp3gen.py' '" + scratch +
        "' --count " + std::to_string(count) + " --frames 1500 --seed '" + seed + "' >/dev/null";
    if (std::system(command.c_str()) != 0)
        return false;
    int n = first;
    std::vector<std::filesystem::path> made;
    for (const auto& entry : std::filesystem::directory_iterator(scratch))
        made.push_back(entry.path());
    std::sort(made.begin(), made.end());
    for (const auto& path : made) {
        char name[64];
        std::snprintf(name, sizeof name, "Kept Queue %02d.mp3", n++);
        std::filesystem::rename(path, folder + "/" + name);
    }
    std::filesystem::remove_all(scratch);
    return n == first + count;
}

// The kept queue of copy as the program reads it back, each entry by the
// leaf of its remote name; nothing when there is no such file.
std::optional<std::vector<KeptTransfer>> KeptQueue(const Copy& copy) {
    const std::string kept = Contents(copy.home + "/.local/state/quaver/transfers");
    std::optional<TransferStateRead> read =
        ParseTransferState(kept, std::filesystem::canonical(copy.downloads).string());
    if (!read)
        return std::nullopt;
    return read->entries;
}

std::string Leaf(const std::string& remoteName) {
    return remoteName.substr(remoteName.find_last_of("\\/") + 1);
}

TEST_F(KeptQueueTest, KilledAtRandomMomentsTheQueueLosesAndDoublesNothing) {
    // erin serves sixteen files; frank stalls his first upload half way
    // until after the kills and serves in full after it; mallory refuses
    // every connection.
    const std::string erinShare = root / "erin-share";
    const std::string frankShare = root / "frank-share";
    const std::string malloryShare = root / "mallory-share";
    ASSERT_TRUE(Songs(erinShare, 0, 16, "erin"));
    ASSERT_TRUE(Songs(frankShare, 16, 2, "frank"));
    ASSERT_TRUE(Songs(malloryShare, 18, 2, "mallory"));
    TestPeerOptions erin;
    erin.nick = "erin";
    erin.shareDir = erinShare;
    ASSERT_TRUE(network->AddPeer(erin).has_value());
    TestPeerOptions frank;
    frank.nick = "frank";
    frank.shareDir = frankShare;
    frank.misbehave = "stall-once";
    frank.extraArgs = {"--stall-seconds", "60"};
    ASSERT_TRUE(network->AddPeer(frank).has_value());
    TestPeerOptions mallory;
    mallory.nick = "mallory";
    mallory.shareDir = malloryShare;
    mallory.misbehave = "refuse";
    ASSERT_TRUE(network->AddPeer(mallory).has_value());

    std::unique_ptr<Copy> alice = StartCopy("alice", 0, true);
    QuaverProcess& q = alice->process;
    // A download limit keeps downloads running while the kills come.
    {
        const std::string prefs = q.ConfigDir() + "/Quaver.prefs";
        std::string text = Contents(prefs);
        ASSERT_TRUE(text.ends_with("\n."));
        text.insert(text.size() - 1, "DOWNLIMIT=1500\n");
        std::ofstream(prefs, std::ios::binary | std::ios::trunc) << text;
        ASSERT_TRUE(q.Quit().has_value());
        ASSERT_TRUE(q.Start(program));
    }
    LogIn(*alice);
    std::vector<JsonValue> rows = Search(*alice, "Kept Queue", "");
    ASSERT_EQ(rows.size(), 20u) << q.LogText();
    // Frank's and mallory's first, so that their failures come while the
    // kills do.
    std::vector<size_t> order;
    for (const char* nick : {"frank", "mallory", "erin"}) {
        for (size_t i = 0; i < rows.size(); i++) {
            if (rows[i].String("nick") == nick)
                order.push_back(i);
        }
    }
    ASSERT_EQ(order.size(), 20u);
    // Each Get is pressed once the one before is in the kept queue: a press
    // posts its request behind the selections that follow it. What was
    // never written may be lost, so the kills begin once all twenty are.
    std::set<std::string> asked;
    for (const size_t i : order) {
        const std::string line = rows[i].String("line");
        const std::string leaf = Leaf(line.substr(1, line.find('"', 1) - 1));
        ASSERT_TRUE(q.Ok("get\t" + std::to_string(i)));
        asked.insert(leaf);
        ASSERT_TRUE(WaitFor([&] {
            const std::optional<std::vector<KeptTransfer>> kept = KeptQueue(*alice);
            std::set<std::string> leaves;
            for (const KeptTransfer& entry : kept.value_or(std::vector<KeptTransfer>{}))
                leaves.insert(Leaf(entry.remoteName));
            return leaves == asked;
        })) << leaf
            << "\n"
            << Contents(alice->home + "/.local/state/quaver/transfers") << q.LogText();
    }

    // Frank's stalled upload is under way when the kills come: his file is
    // kept running, not retrying half a minute off.
    ASSERT_TRUE(WaitFor([&] {
        const std::optional<JsonValue> uploads = network->PeerUploads("frank");
        return uploads && !uploads->Get("uploads")->items.empty();
    })) << q.LogText();
    const unsigned seed = std::random_device()();
    SCOPED_TRACE("kill moments seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> moment(0, 1500);
    for (int kill = 0; kill < 4; kill++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
        q.Kill();
        ASSERT_TRUE(q.Start(program)) << "started again after kill " << kill;
        // Once right after the start, before the login; else logged in.
        if (kill != 1)
            LogIn(*alice, 1);
    }

    // Every file of erin's and frank's arrives whole.
    std::map<std::string, std::string> wanted;
    for (const std::string& share : {erinShare, frankShare}) {
        for (const auto& entry : std::filesystem::directory_iterator(share))
            wanted[entry.path().filename().string()] = Contents(entry.path().string());
    }
    for (const auto& entry : wanted) {
        const std::string& leaf = entry.first;
        ASSERT_TRUE(WaitFor([&] { return Contents(alice->downloads + "/" + leaf) == entry.second; },
                            std::chrono::seconds(120)))
            << leaf << "\n"
            << q.LogText();
    }
    // Besides them, at most the empty .part of a refused file's try.
    for (const auto& entry : std::filesystem::directory_iterator(alice->downloads)) {
        const std::string leaf = entry.path().filename().string();
        const bool refusedTry =
            (leaf == "Kept Queue 18.mp3.part" || leaf == "Kept Queue 19.mp3.part") &&
            std::filesystem::file_size(entry.path()) == 0;
        EXPECT_TRUE(wanted.count(leaf) == 1 || refusedTry)
            << "nothing else, nothing twice: " << leaf;
    }

    // The kept queue holds each of the twenty once: eighteen complete, the
    // two of the holder who refuses still wanted.
    ASSERT_TRUE(q.Quit().has_value());
    const std::optional<std::vector<KeptTransfer>> kept = KeptQueue(*alice);
    ASSERT_TRUE(kept.has_value());
    std::map<std::string, int> seen;
    for (const KeptTransfer& entry : *kept) {
        seen[Leaf(entry.remoteName)]++;
        const bool refused = entry.holder == "mallory";
        EXPECT_EQ(entry.state == KeptState::Complete, !refused) << entry.remoteName;
        if (!refused) {
            EXPECT_EQ(entry.localPath, std::filesystem::canonical(alice->downloads).string() + "/" +
                                           Leaf(entry.remoteName));
        }
    }
    EXPECT_EQ(seen.size(), 20u);
    for (const auto& [leaf, times] : seen)
        EXPECT_EQ(times, 1) << leaf;
}

TEST_F(KeptQueueTest, AHolderThatFailsMidFileGivesWayToAnotherWhoHoldsTheSameFile) {
    std::unique_ptr<Copy> alice = StartCopy("alice", 0, true);
    QuaverProcess& q = alice->process;
    LogIn(*alice);
    const struct {
        const char* name;
        const char* misbehave; // the first holder's, half way through
        bool offline;          // then goes offline, which ends the upload
    } cases[] = {
        {"closes the connection", "close-mid", false},
        {"stalls, then goes offline", "stall", true},
    };
    for (size_t n = 0; n < std::size(cases); n++) {
        SCOPED_TRACE(cases[n].name);
        // The first holder and the second hold the same file.
        const std::string first = "first" + std::to_string(n);
        const std::string second = "second" + std::to_string(n);
        const std::string firstShare = root / (first + "-share");
        const std::string secondShare = root / (second + "-share");
        ASSERT_TRUE(Songs(firstShare, static_cast<int>(n), 1, first));
        char leaf[64];
        std::snprintf(leaf, sizeof leaf, "Kept Queue %02zu.mp3", n);
        std::filesystem::create_directories(secondShare);
        std::filesystem::copy_file(firstShare + "/" + leaf, secondShare + "/" + leaf);
        const std::string file = Contents(firstShare + "/" + leaf);
        TestPeerOptions holder;
        holder.nick = first;
        holder.shareDir = firstShare;
        holder.misbehave = cases[n].misbehave;
        ASSERT_TRUE(network->AddPeer(holder).has_value());
        TestPeerOptions other;
        other.nick = second;
        other.shareDir = secondShare;
        ASSERT_TRUE(network->AddPeer(other).has_value());

        const std::vector<JsonValue> rows = Search(*alice, "Kept Queue", "");
        size_t row = rows.size();
        for (size_t i = 0; i < rows.size(); i++) {
            if (rows[i].String("nick") == first &&
                rows[i].String("line").find(leaf) != std::string::npos)
                row = i;
        }
        ASSERT_LT(row, rows.size()) << q.LogText();
        ASSERT_TRUE(q.Ok("get\t" + std::to_string(row)));
        if (cases[n].offline) {
            ASSERT_TRUE(WaitFor([&] {
                const std::optional<JsonValue> uploads = network->PeerUploads(first);
                return uploads && uploads->Get("uploads")->items.size() == 1 &&
                       uploads->Get("uploads")->items[0].Int("sent") ==
                           static_cast<long>(file.size() / 2);
            }));
            ASSERT_TRUE(network->PeerCommand(first, "{\"cmd\": \"offline\"}").has_value());
        }

        ASSERT_TRUE(WaitFor([&] { return Contents(alice->downloads + "/" + leaf) == file; },
                            std::chrono::seconds(60)))
            << q.LogText();
        // The first sent its half; the second was asked for the rest only.
        const std::optional<JsonValue> fromFirst = network->PeerUploads(first);
        const std::optional<JsonValue> fromSecond = network->PeerUploads(second);
        ASSERT_TRUE(fromSecond.has_value());
        ASSERT_EQ(fromSecond->Get("uploads")->items.size(), 1u) << "never restarted";
        const JsonValue& rest = fromSecond->Get("uploads")->items[0];
        EXPECT_EQ(rest.Int("offset"), static_cast<long>(file.size() / 2));
        if (fromFirst) {
            ASSERT_EQ(fromFirst->Get("uploads")->items.size(), 1u);
            EXPECT_EQ(fromFirst->Get("uploads")->items[0].Int("offset"), 0);
        }
        EXPECT_FALSE(std::filesystem::exists(alice->downloads + "/" + leaf + ".part"));
        // The row says whom it came from in the end.
        EXPECT_TRUE(WaitFor([&] {
            for (const std::string& shown : Rows(q, "Transfers", "Transfer Rows")) {
                if (shown.rfind(second + " | Complete | C:\\Music\\" + leaf, 0) == 0)
                    return true;
            }
            return false;
        })) << testing::PrintToString(Rows(q, "Transfers", "Transfer Rows"));
    }
    std::set<std::string> present;
    for (const auto& entry : std::filesystem::directory_iterator(alice->downloads))
        present.insert(entry.path().filename().string());
    EXPECT_EQ(present, (std::set<std::string>{"Kept Queue 00.mp3", "Kept Queue 01.mp3"}));
    EXPECT_EQ(q.Quit(), 0);
}

} // namespace
} // namespace e2e
