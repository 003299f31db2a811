// The downloads service with no main window: the queue, the server's
// answers (204, 206, 620, 404) and the rows that show waiting requests.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kits/interface/Button.h"
#include "kits/interface/StatusBar.h"
#include "kits/net/NetAddress.h"
#include "kits/net/NetEndpoint.h"
#include "server/LogSink.h"
#include "server/MessageTypes.h"
#include "services/session/Session.h"
#include "settings/Preferences.h"
#include "testing/DownloadServices.h"
#include "testing/LogRecorder.h"
#include "testing/TestSupport.h"
#include "testing/TransferLog.h"
#include "transfer/DigestCheck.h"
#include "transfer/HolderPeer.h"
#include "transfer/RetrySchedule.h"
#include "transfer/TransferDescriptors.h"
#include "transfer/TransferStateFile.h"
#include "transfer/TransferTimeouts.h"
#include "windows/transfer/DesktopTransferWindows.h"
#include "windows/transfer/DownloadView.h"
#include "windows/transfer/DownloadWindow.h"
#include "windows/transfer/DownloadWindowObserver.h"
#include "windows/transfer/TransferRowWindow.h"

namespace {

using testing_support::HolderPeer;
using testing_support::kLoopbackNumber;
using testing_support::ResultLine;
using testing_support::TempDir;
using testing_support::WaitFor;
using Message = std::pair<unsigned short, std::string>;

using Lines = testing_support::LogRecorder;

// The program's windows, remembering each one opened, in order.
class Windows : public TransferWindowFactory {
public:
    DownloadWindow* OpenTransferWindow(const char* title) override {
        DownloadWindow* window = inner.OpenTransferWindow(title);
        std::lock_guard<std::mutex> hold(lock);
        opened.emplace_back(window);
        return window;
    }
    std::unique_ptr<TransferRowObserver> OpenTransferRow(const char* title, const char* label,
                                                         float total) override {
        return TransferRowWindow::Open(*this, title, label, total);
    }
    void CloseWhenIdle(const BMessenger& window) override { inner.CloseWhenIdle(window); }
    BMessenger Opened(size_t i) {
        std::lock_guard<std::mutex> hold(lock);
        return i < opened.size() ? opened[i] : BMessenger();
    }
    DesktopTransferWindows inner{50'000};
    std::mutex lock;
    std::vector<BMessenger> opened;
};

std::string Offer(const std::string& name, unsigned short port, uint32_t address = kLoopbackNumber,
                  const std::string& holder = "bob") {
    return holder + " " + std::to_string(address) + " " + std::to_string(port) + " \"" + name +
           "\" 0123456789abcdef0123456789abcdef 3";
}

class DownloadRequestsTest : public ::testing::Test {
protected:
    void SetUp() override {
        prefs.SetUser("alice");
        prefs.SetDownloadPath(downloads.Path().c_str());
        services.downloads.AddObserver(&rows);
        session.ServerOutbox().Hold();
        session.ServerOutbox().Open();
    }
    void TearDown() override {
        services.Stop();
        session.ServerOutbox().Close();
    }
    // The next message the service queued for the server.
    std::pair<unsigned short, std::string> Next() {
        const auto message = session.ServerOutbox().WaitForMessage();
        if (!message)
            return {0, ""};
        std::pair<unsigned short, std::string> taken{message->type, message->text};
        session.ServerOutbox().Sent();
        return taken;
    }
    void Dispatch(unsigned short type, const std::string& text) {
        session.ActOnMessage(type, static_cast<unsigned short>(text.size()), text.c_str());
    }
    void Answer(const std::string& offer) { services.downloads.NewDownload(offer.c_str(), 0); }
    std::string Contents(const std::string& leaf) {
        std::ifstream in(downloads / leaf, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    TempDir downloads;
    Preferences prefs{nullptr};
    Lines log;
    Windows windows;
    Session session{prefs, log, nullptr, nullptr};
    testing_support::DownloadServices services{session, prefs, log, &windows};
    // The requests' windows, as the program shows them.
    DownloadWindowObserver rows{windows, services.downloads};
};

TEST_F(DownloadRequestsTest, TwoRunAtOnceTheRestWaitInOrderAndAQueuedOneCanBeCancelled) {
    HolderPeer first("1", "1000" + std::string(10, 'x'), HolderPeer::End::WaitForClose);
    HolderPeer second("1", "1000" + std::string(10, 'y'), HolderPeer::End::WaitForClose);
    HolderPeer third("1", "4data");
    for (const char* name : {"One.mp3", "Two.mp3", "Three.mp3", "Four.mp3"})
        services.downloads.Request(ResultLine("bob", name, 1000));
    EXPECT_EQ(Next(), Message(MT_DOWNLOAD_REQUEST, "bob \"One.mp3\""));
    EXPECT_EQ(Next(), Message(MT_DOWNLOAD_REQUEST, "bob \"Two.mp3\""));
    EXPECT_EQ(session.ServerOutbox().Count(), 0u) << "the others are not asked for yet";
    EXPECT_TRUE(log.Has("Download Of Three.mp3 From bob Queued: 0 Ahead Of It", LOG_STATUS));
    EXPECT_TRUE(log.Has("Download Of Four.mp3 From bob Queued: 1 Ahead Of It", LOG_STATUS));

    // The fourth is cancelled from its row while it waits.
    const BMessenger fourth = windows.Opened(3);
    ASSERT_TRUE(fourth.LockTarget());
    BLooper* looper = nullptr;
    fourth.Target(&looper);
    auto* row =
        static_cast<DownloadView*>(static_cast<DownloadWindow*>(looper)->Container()->ChildAt(0));
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->StatusBar()->Label(), "\"Four.mp3");
    static_cast<BButton*>(row->FindView("cmdCancel"))->Invoke();
    looper->Unlock();
    EXPECT_TRUE(
        WaitFor([&] { return log.Has("Download Of Four.mp3 From bob Cancelled", LOG_ERROR); }));
    EXPECT_TRUE(WaitFor([&] { return !fourth.IsValid(); })) << "its window closes";

    Answer(Offer("One.mp3", first.Port()));
    Answer(Offer("Two.mp3", second.Port()));
    ASSERT_TRUE(WaitFor([&] { return first.Replied() && second.Replied(); }));
    EXPECT_EQ(session.ServerOutbox().Count(), 0u);
    first.Hangup();
    // The first's place goes to the third, which is asked for only now.
    EXPECT_EQ(Next(), Message(MT_DOWNLOAD_REQUEST, "bob \"Three.mp3\""));
    Answer(Offer("Three.mp3", third.Port()));
    EXPECT_TRUE(WaitFor([&] { return Contents("Three.mp3") == "data"; }));
    second.Hangup();
    ASSERT_TRUE(WaitFor([&] { return services.downloads.Running() == 0; }));
    EXPECT_EQ(Contents("One.mp3.part"), std::string(10, 'x'));
    EXPECT_EQ(session.ServerOutbox().Count(), 0u) << "the cancelled fourth was never asked for";
}

// Each request is reported under the id Request gave, from its queueing to
// its end, with the texts its row shows.
TEST_F(DownloadRequestsTest, EveryRequestIsReportedByItsIdFromItsQueueingToItsEnd) {
    testing_support::TransferLog events;
    services.downloads.AddObserver(&events);
    HolderPeer holder("1", "4data");
    const uint64 one = services.downloads.Request(ResultLine("bob", "One.mp3", 4));
    const uint64 two = services.downloads.Request(ResultLine("bob", "Two.mp3", 4));
    const uint64 three = services.downloads.Request(ResultLine("bob", "Three.mp3", 4));
    EXPECT_EQ(services.downloads.Request("no result line"), 0u);
    (void)Next();
    (void)Next();
    session.ActOnMessage(MT_DOWNLOAD_ERROR, 0, "bob \"Three.mp3\"");
    services.downloads.Cancel(two);
    Answer(Offer("One.mp3", holder.Port()));
    ASSERT_TRUE(WaitFor([&] { return Contents("One.mp3") == "data"; }));
    ASSERT_TRUE(WaitFor([&] { return services.downloads.Running() == 0; }));
    services.downloads.RemoveObserver(&events);

    struct Step {
        TransferState state;
        std::string reason;
        int32 queuePlace;
    };
    const struct {
        uint64 id;
        std::vector<Step> steps;
    } cases[] = {
        {one,
         {{TransferState::Queued, "", -1},
          {TransferState::Asking, "", -1},
          {TransferState::Connecting, "Connecting To bob", -1},
          {TransferState::Transferring, "", -1},
          {TransferState::Complete, "Complete", -1},
          // The holder's four bytes are not the file the result announced.
          {TransferState::Complete, kDigestDiffers, -1}}},
        {two,
         {{TransferState::Queued, "", -1},
          {TransferState::Asking, "", -1},
          {TransferState::Cancelled, "Cancelled", -1}}},
        {three,
         {{TransferState::Queued, "", -1},
          {TransferState::Queued, "", 0},
          // Refused before it was asked for: tried again by itself.
          {TransferState::Retrying, FailureText(FailureCause::NotOnline), -1}}},
    };
    auto byId = events.ById();
    EXPECT_EQ(byId.size(), 3u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        std::vector<TransferEvent> seen = byId[c.id];
        // Progress may be reported more than once; each step counts once.
        seen.erase(std::unique(seen.begin(), seen.end(),
                               [](const TransferEvent& a, const TransferEvent& b) {
                                   return a.state == b.state && a.reason == b.reason &&
                                          a.queuePlace == b.queuePlace;
                               }),
                   seen.end());
        ASSERT_EQ(seen.size(), c.steps.size());
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].state, c.steps[i].state) << i;
            EXPECT_EQ(seen[i].reason, c.steps[i].reason) << i;
            EXPECT_EQ(seen[i].queuePlace, c.steps[i].queuePlace) << i;
            EXPECT_EQ(seen[i].direction, TransferDirection::Down);
            EXPECT_EQ(seen[i].user, "bob");
        }
    }
    EXPECT_EQ(byId[one].back().done, 4u);
    EXPECT_EQ(byId[one].back().size, 4u);
}

TEST_F(DownloadRequestsTest, OffersNobodyAskedForAndAddressesOfNoPeerAreRefused) {
    // A download that started anyway would end by itself soon: the port
    // never greets.
    TransferTimeouts quick;
    quick.stall = 100'000;
    services.transfers.SetTimeouts(quick);
    // A port nobody may connect to: every offer below names it.
    BNetEndpoint watch;
    ASSERT_EQ(watch.Bind(BNetAddress("127.0.0.1", 0)), B_OK);
    ASSERT_EQ(watch.Listen(8), B_OK);
    const unsigned short port = watch.LocalAddr().Port();
    const struct {
        const char* name;
        // Whether bob is asked for Song.mp3 first; a request the offers
        // before left asked is still there.
        bool ask;
        std::string offer;
        std::string line;
    } cases[] = {
        {"nothing asked", false, Offer("Song.mp3", port),
         "Ignored An Offer Of Song.mp3 From bob: No Download Of It Was Asked For"},
        {"asked bob, 204 from mallory", true, Offer("Song.mp3", port, kLoopbackNumber, "mallory"),
         "Ignored An Offer Of Song.mp3 From mallory: No Download Of It Was Asked For"},
        {"asked bob, 204 for another file", false, Offer("Other.mp3", port),
         "Ignored An Offer Of Other.mp3 From bob: No Download Of It Was Asked For"},
        {"address 0.0.0.0", false, Offer("Song.mp3", port, 0),
         "Refused To Download Song.mp3 From bob: The Server Gave The Address 0.0.0.0, Which Is "
         "No Peer's"},
        {"address 255.255.255.255", true, Offer("Song.mp3", port, 0xFFFFFFFFu),
         "Refused To Download Song.mp3 From bob: The Server Gave The Address 255.255.255.255, "
         "Which Is No Peer's"},
        {"address 224.0.0.1", true, Offer("Song.mp3", port, 224u + (1u << 24)),
         "Refused To Download Song.mp3 From bob: The Server Gave The Address 224.0.0.1, Which "
         "Is No Peer's"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.ask) {
            services.downloads.Request(ResultLine("bob", "Song.mp3", 4));
            ASSERT_EQ(Next(), Message(MT_DOWNLOAD_REQUEST, "bob \"Song.mp3\""));
        }
        Answer(c.offer);
        EXPECT_TRUE(log.Has(c.line, LOG_ERROR));
        EXPECT_EQ(services.downloads.Running(), 0);
    }
    // An offer refused for its address frees the place of what was asked.
    EXPECT_EQ(services.downloads.Holding(), 0);
    // Once no download runs (one that started would have connected and
    // waited for a greeting before it ended) and every thread the services
    // started has been joined, a connect it made would be waiting at the
    // port.
    EXPECT_TRUE(WaitFor([&] { return services.downloads.Running() == 0; }));
    services.Stop();
    EXPECT_FALSE(watch.IsDataPending(0)) << "nobody connected";
    EXPECT_TRUE(std::filesystem::is_empty(downloads.Path()));
}

// The latest event of each transfer.
class LatestEvents : public TransferObserver {
public:
    void TransferChanged(const TransferEvent& event) override {
        std::lock_guard<std::mutex> hold(lock);
        latest[event.id] = event;
    }
    std::optional<TransferEvent> Of(uint64 id) {
        std::lock_guard<std::mutex> hold(lock);
        const auto found = latest.find(id);
        return found == latest.end() ? std::nullopt : std::optional<TransferEvent>(found->second);
    }

private:
    std::mutex lock;
    std::map<uint64, TransferEvent> latest;
};

TEST_F(DownloadRequestsTest, ARefusalSendsTheAskedRequestToTheRetryScheduleAndFreesItsPlace) {
    LatestEvents events;
    services.downloads.AddObserver(&events);
    std::vector<uint64> ids;
    for (const char* name : {"One.mp3", "Two.mp3", "Three.mp3"})
        ids.push_back(services.downloads.Request(ResultLine("bob", name, 1000)));
    (void)Next();
    (void)Next();
    session.ActOnMessage(MT_DOWNLOAD_ERROR, 0, "bob \"Three.mp3\"");
    EXPECT_TRUE(log.Has("Download Of Three.mp3 From bob Failed: bob Is Not Online Or The File Is "
                        "Not Available",
                        LOG_ERROR));
    EXPECT_EQ(services.downloads.Waiting(), 0) << "the refused third waits for its retry";
    session.ActOnMessage(MT_DOWNLOAD_ERROR, 0, "bob \"One.mp3\"");
    EXPECT_EQ(services.downloads.Holding(), 1) << "the refused one's place is free";
    EXPECT_EQ(session.ServerOutbox().Count(), 0u) << "nothing asked before its time";
    ASSERT_TRUE(WaitFor([&] {
        const auto one = events.Of(ids[0]);
        return one && one->state == TransferState::Retrying;
    }));
    const TransferEvent one = *events.Of(ids[0]);
    EXPECT_GE(one.retryInSeconds, 29);
    EXPECT_LE(one.retryInSeconds, 30);
    EXPECT_EQ(RetryingText(one.retryInSeconds).substr(0, 14), "Retrying In 0:");
    EXPECT_EQ(one.reason, FailureText(FailureCause::NotOnline));
    HolderPeer holder("1", "4data");
    Answer(Offer("One.mp3", holder.Port()));
    EXPECT_TRUE(
        log.Has("Ignored An Offer Of One.mp3 From bob: No Download Of It Was Asked For", LOG_ERROR))
        << "a refused request takes no offer until it is asked again";
    services.downloads.RemoveObserver(&events);
}

// Every event of a download, in order.
class Events : public TransferObserver {
public:
    void TransferChanged(const TransferEvent& event) override {
        std::lock_guard<std::mutex> hold(lock);
        seen.push_back(event);
    }
    std::vector<TransferEvent> Seen() {
        std::lock_guard<std::mutex> hold(lock);
        return seen;
    }
    // The states seen, for a failure's message.
    std::string Told() {
        std::string told;
        for (const TransferEvent& event : Seen())
            told += std::to_string(static_cast<int>(event.state)) + " " + event.reason + "; ";
        return told;
    }
    std::mutex lock;
    std::vector<TransferEvent> seen;
};

TEST_F(DownloadRequestsTest, ADownloadsEventsSayWhereItsFileIsKept) {
    Events events;
    services.downloads.AddObserver(&events);
    HolderPeer holder("1", "4data");
    const uint64 id = services.downloads.Request(ResultLine("bob", "C:\\Music\\Song.mp3", 4));
    EXPECT_EQ(Next(), Message(MT_DOWNLOAD_REQUEST, "bob \"C:\\Music\\Song.mp3\""));
    Answer(Offer("C:\\Music\\Song.mp3", holder.Port()));
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<TransferEvent> seen = events.Seen();
        return !seen.empty() && IsFinished(seen.back().state);
    })) << events.Told();
    const std::vector<TransferEvent> seen = events.Seen();
    EXPECT_EQ(seen.back().state, TransferState::Complete);
    EXPECT_EQ(seen.back().id, id);
    EXPECT_EQ(seen.back().localPath, downloads / "Song.mp3");
    EXPECT_EQ(Contents("Song.mp3"), "data");
    // While it ran, its file was the .part.
    const auto running = std::find_if(seen.begin(), seen.end(), [](const TransferEvent& e) {
        return e.state == TransferState::Connecting || e.state == TransferState::Transferring;
    });
    ASSERT_NE(running, seen.end());
    EXPECT_EQ(running->localPath, downloads / "Song.mp3.part");
    services.downloads.RemoveObserver(&events);
}

// A download counts against the transfers' share of descriptors, in the
// room strangers' transfers leave for the user's: it runs when strangers
// have taken all of theirs, and only a share with no room at all stops it,
// with a line that says so.
TEST_F(DownloadRequestsTest, ADownloadRunsInTheRoomStrangersLeaveForIt) {
    constexpr int32 kPer = TransferDescriptors::kPerTransfer;
    const struct {
        int32 limit;
        TransferState end;
    } cases[] = {{kPer * kMaxDownloads, TransferState::Complete}, {0, TransferState::Failed}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        services.transfers.Descriptors()->SetLimit(c.limit);
        EXPECT_FALSE(TransferDescriptors::HasRoom(services.transfers.Descriptors(), kPer))
            << "nothing left for strangers";
        Events events;
        services.downloads.AddObserver(&events);
        HolderPeer holder("1", "4data");
        const std::string name = "Song " + std::to_string(c.limit) + ".mp3";
        (void)services.downloads.Request(ResultLine("bob", "C:\\Music\\" + name, 4));
        EXPECT_EQ(Next(), Message(MT_DOWNLOAD_REQUEST, "bob \"C:\\Music\\" + name + "\""));
        Answer(Offer("C:\\Music\\" + name, holder.Port()));
        ASSERT_TRUE(WaitFor([&] {
            const std::vector<TransferEvent> seen = events.Seen();
            return !seen.empty() && IsFinished(seen.back().state);
        })) << events.Told();
        EXPECT_EQ(events.Seen().back().state, c.end) << events.Told();
        EXPECT_EQ(log.Has("Cannot Download C:\\Music\\" + name +
                              " From bob: The Transfers' Share Of Open Files Is Used Up",
                          LOG_ERROR),
                  c.end == TransferState::Failed);
        EXPECT_TRUE(WaitFor([&] { return services.transfers.Descriptors()->Held() == 0; }));
        services.downloads.RemoveObserver(&events);
    }
}

// However a running download stops, its row's last word says how many
// bytes its .part keeps.
TEST_F(DownloadRequestsTest, AStoppedDownloadSaysTheBytesItsPartKeeps) {
    const struct {
        const char* name;
        std::function<void(Downloads&, uint64, HolderPeer&)> stop;
        TransferState state;
    } cases[] = {
        {"cancelled", [](Downloads& d, uint64 id, HolderPeer&) { d.Cancel(id); },
         TransferState::Cancelled},
        {"paused", [](Downloads& d, uint64 id, HolderPeer&) { d.Pause({id}); },
         TransferState::Paused},
        {"hung up by the holder", [](Downloads&, uint64, HolderPeer& h) { h.Hangup(); },
         TransferState::Retrying},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Events events;
        services.downloads.AddObserver(&events);
        const std::string leaf = std::string(c.name) + ".mp3";
        HolderPeer holder("1", "1000" + std::string(10, 'x'), HolderPeer::End::WaitForClose);
        const uint64 id = services.downloads.Request(ResultLine("bob", leaf, 1000));
        EXPECT_EQ(Next(), Message(MT_DOWNLOAD_REQUEST, "bob \"" + leaf + "\""));
        Answer(Offer(leaf, holder.Port()));
        // The ten bytes are in the .part and in the row.
        ASSERT_TRUE(WaitFor([&] {
            const std::vector<TransferEvent> seen = events.Seen();
            return Contents(leaf + ".part").size() == 10 && !seen.empty() &&
                   seen.back().state == TransferState::Transferring && seen.back().done == 10;
        })) << events.Told();
        c.stop(services.downloads, id, holder);
        // Its place is free once the service has said what it became.
        ASSERT_TRUE(WaitFor([&] { return services.downloads.Running() == 0; }));
        const std::vector<TransferEvent> seen = events.Seen();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back().id, id);
        EXPECT_EQ(seen.back().state, c.state) << events.Told();
        EXPECT_EQ(seen.back().done, 10u);
        EXPECT_EQ(seen.back().size, 1000u);
        services.downloads.RemoveObserver(&events);
        services.downloads.Cancel(id);
    }
}

// Downloads kept from the last run are in the list with what their .part
// holds, and get a window of their own only once their turn comes.
TEST_F(DownloadRequestsTest, KeptDownloadsShowTheirPartAndGetAWindowOnlyWhenAskedFor) {
    Events events;
    services.downloads.AddObserver(&events);
    std::ofstream(downloads / "Song.mp3.part", std::ios::binary) << std::string(52'668, 'k');
    KeptTransfer kept;
    kept.state = KeptState::Running;
    kept.size = 105'369;
    kept.holder = "bob";
    kept.remoteName = "music\\Song.mp3";
    kept.localPath = downloads / "Song.mp3.part";
    const std::filesystem::path state = downloads / "state";
    std::ofstream(state, std::ios::binary) << FormatTransferState({kept});
    services.downloads.KeepIn(state);

    std::vector<TransferEvent> seen = events.Seen();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().state, TransferState::Queued);
    EXPECT_TRUE(seen.back().fromEarlierRun);
    EXPECT_EQ(seen.back().done, 52'668u);
    EXPECT_EQ(seen.back().size, 105'369u);
    EXPECT_FALSE(windows.Opened(0).IsValid()) << "no window while it only waits";

    // Logged in: it is asked for, and now has its window.
    session.ActOnMessage(MT_LOGIN_ACK, 0, "");
    EXPECT_EQ(Next(), Message(MT_DOWNLOAD_REQUEST, "bob \"music\\Song.mp3\""));
    seen = events.Seen();
    EXPECT_EQ(seen.back().state, TransferState::Asking);
    EXPECT_FALSE(seen.back().fromEarlierRun);
    EXPECT_EQ(seen.back().done, 52'668u);
    EXPECT_TRUE(windows.Opened(0).IsValid());
    EXPECT_FALSE(windows.Opened(1).IsValid()) << "one window";
    services.downloads.RemoveObserver(&events);
}

TEST_F(DownloadRequestsTest, AHolderWhoseFileChangedSizeIsAskedAgainUnderTheSameId) {
    Events events;
    services.downloads.AddObserver(&events);
    // A .part of two bytes, for a result of four: the holder now says five.
    std::ofstream(downloads / "Song.mp3.part", std::ios::binary) << "da";
    HolderPeer changed("1", "5hello");
    HolderPeer again("1", "5hello");
    const uint64 id = services.downloads.Request(ResultLine("bob", "Song.mp3", 4));
    EXPECT_EQ(Next(), Message(MT_DOWNLOAD_REQUEST, "bob \"Song.mp3\""));
    Answer(Offer("Song.mp3", changed.Port()));
    EXPECT_EQ(Next(), Message(MT_DOWNLOAD_REQUEST, "bob \"Song.mp3\"")) << "asked again";
    Answer(Offer("Song.mp3", again.Port()));
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<TransferEvent> seen = events.Seen();
        return !seen.empty() && IsFinished(seen.back().state);
    })) << events.Told();
    const std::vector<TransferEvent> seen = events.Seen();
    EXPECT_TRUE(
        std::all_of(seen.begin(), seen.end(), [&](const TransferEvent& e) { return e.id == id; }));
    // It ends once: after its first finished state, only notes follow.
    const auto end = std::find_if(seen.begin(), seen.end(),
                                  [](const TransferEvent& e) { return IsFinished(e.state); });
    ASSERT_NE(end, seen.end());
    EXPECT_TRUE(std::all_of(end, seen.end(), [&](const TransferEvent& e) {
        return e.state == end->state;
    })) << events.Told();
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const TransferEvent& e) {
        return e.state == TransferState::Retrying && e.reason == "Size Changed";
    }));
    EXPECT_EQ(seen.back().state, TransferState::Complete);
    std::ifstream file(seen.back().localPath, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "hello");
    EXPECT_EQ(Contents("Song.mp3.part"), "da") << "the .part is left alone";
    services.downloads.RemoveObserver(&events);
}

struct TryEndCase {
    const char* name;
    std::string heldPart; // Song.mp3.part before the request
    std::string reply;    // the holder's, after the greeting
    TransferState last;   // what the download became
    std::string reason;
};

// A try that does not complete is no end of its download: its events never
// say Failed before the download goes on; one that cannot go on ends once.
TEST_F(DownloadRequestsTest, ATryThatFailsIsReportedAsWhatItsDownloadBecomes) {
    const TryEndCase cases[] = {
        {"the holder closes mid-file", "", "10abc", TransferState::Retrying,
         FailureText(FailureCause::HolderClosed)},
        {"no size", "", "FILE NOT SHARED", TransferState::Retrying,
         FailureText(FailureCause::NoSizeReply)},
        {"the holder's file is shorter", "abc", "2ab", TransferState::Failed,
         FailureText(FailureCause::HolderFileShorter)},
    };
    for (const TryEndCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string leaf = std::string(c.name) + ".mp3";
        if (!c.heldPart.empty())
            std::ofstream(downloads / (leaf + ".part"), std::ios::binary) << c.heldPart;
        Events events;
        services.downloads.AddObserver(&events);
        HolderPeer holder("1", c.reply);
        const uint64 id = services.downloads.Request(ResultLine("bob", leaf, 10));
        EXPECT_EQ(Next(), Message(MT_DOWNLOAD_REQUEST, "bob \"" + leaf + "\""));
        Answer(Offer(leaf, holder.Port()));
        ASSERT_TRUE(WaitFor([&] {
            const std::vector<TransferEvent> seen = events.Seen();
            return !seen.empty() && seen.back().state == c.last;
        })) << events.Told();
        ASSERT_TRUE(WaitFor([&] { return services.downloads.Running() == 0; }));
        services.downloads.RemoveObserver(&events);
        const std::vector<TransferEvent> seen = events.Seen();
        EXPECT_TRUE(std::all_of(seen.begin(), seen.end(),
                                [&](const TransferEvent& e) { return e.id == id; }));
        const auto end = std::find_if(seen.begin(), seen.end(),
                                      [](const TransferEvent& e) { return IsFinished(e.state); });
        EXPECT_TRUE(std::all_of(end, seen.end(), [&](const TransferEvent& e) {
            return e.state == c.last;
        })) << events.Told();
        EXPECT_EQ(seen.back().reason, c.reason);
        services.downloads.Cancel(id);
    }
}

TEST_F(DownloadRequestsTest, AFileAskedForTwiceFromOneHolderIsOneDownload) {
    HolderPeer holder("1", "4data", HolderPeer::End::WaitForClose);
    const uint64 id = services.downloads.Request(ResultLine("bob", "Song.mp3", 4));
    EXPECT_EQ(Next(), Message(MT_DOWNLOAD_REQUEST, "bob \"Song.mp3\""));
    EXPECT_EQ(services.downloads.Request(ResultLine("bob", "Song.mp3", 4)), id);
    EXPECT_TRUE(log.Has("Download Of Song.mp3 From bob Is Already Queued", LOG_STATUS));
    Answer(Offer("Song.mp3", holder.Port()));
    ASSERT_TRUE(WaitFor([&] { return Contents("Song.mp3") == "data"; }));
    ASSERT_TRUE(WaitFor([&] { return services.downloads.Running() == 0; }));
    EXPECT_EQ(session.ServerOutbox().Count(), 0u) << "the server was asked once";
    // Another holder's copy is another download; once this one is done, a
    // new ask is a new download.
    const uint64 other = services.downloads.Request(ResultLine("carol", "Song.mp3", 4));
    EXPECT_NE(other, id);
    EXPECT_EQ(Next(), Message(MT_DOWNLOAD_REQUEST, "carol \"Song.mp3\""));
    const uint64 again = services.downloads.Request(ResultLine("bob", "Song.mp3", 4));
    EXPECT_NE(again, id);
    EXPECT_NE(again, other);
    EXPECT_EQ(Next(), Message(MT_DOWNLOAD_REQUEST, "bob \"Song.mp3\""));
}

// The holder goes away or stalls half way through the file; another user
// holds the same file: the .part goes on from that user, from where it
// stopped.
TEST_F(DownloadRequestsTest, AHolderThatFailsMidFileGivesWayToAnotherSourceOfTheFile) {
    TransferTimeouts quick;
    quick.stall = 2'000'000;
    services.transfers.SetTimeouts(quick);
    const std::string file = testing_support::FileOf(40'000);
    const size_t half = file.size() / 2;
    const struct {
        const char* name;
        HolderPeer::End end; // after the first half
    } cases[] = {
        {"goes away", HolderPeer::End::Close},
        {"stalls", HolderPeer::End::WaitForClose},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string leaf = std::string(c.name) + ".mp3";
        HolderPeer bob(
            "1",
            [&](unsigned long long offset) {
                return std::to_string(file.size()) + file.substr(offset, half - offset);
            },
            c.end);
        HolderPeer carol("1", testing_support::Serving(file));
        Events events;
        services.downloads.AddObserver(&events);
        const uint64 id =
            services.downloads.Request(ResultLine("bob", "C:\\Music\\" + leaf, 40'000),
                                       {ResultLine("carol", "music/" + leaf, 40'000)});
        EXPECT_EQ(Next(), Message(MT_DOWNLOAD_REQUEST, "bob \"C:\\Music\\" + leaf + "\""));
        Answer(Offer("C:\\Music\\" + leaf, bob.Port()));
        EXPECT_EQ(Next(), Message(MT_DOWNLOAD_REQUEST, "carol \"music/" + leaf + "\""))
            << "the other source, at once";
        Answer(Offer("music/" + leaf, carol.Port(), kLoopbackNumber, "carol"));
        ASSERT_TRUE(WaitFor([&] {
            const std::vector<TransferEvent> seen = events.Seen();
            return !seen.empty() && seen.back().state == TransferState::Complete;
        })) << events.Told();
        ASSERT_TRUE(WaitFor([&] { return services.downloads.Running() == 0; }));
        services.downloads.RemoveObserver(&events);
        EXPECT_EQ(bob.Offset(), 0u);
        EXPECT_EQ(carol.Offset(), half) << "resumed, not restarted";
        EXPECT_EQ(Contents(leaf), file) << "byte-identical";
        EXPECT_FALSE(std::filesystem::exists(downloads / (leaf + ".part")));
        // Every row of carol's try says whom it continues from.
        bool fromCarol = false;
        for (const TransferEvent& event : events.Seen()) {
            EXPECT_EQ(event.id, id);
            if (event.user != "carol" || IsFinished(event.state))
                continue;
            fromCarol = true;
            if (event.reason.rfind("Connecting To ", 0) != 0) {
                EXPECT_EQ(event.reason, "Continues From carol") << events.Told();
            }
        }
        EXPECT_TRUE(fromCarol) << events.Told();
    }
}

// An earlier run that was ended between renaming a .part and noting so left
// a kept download whose .part is gone and whose final name holds the file.
TEST_F(DownloadRequestsTest, AKeptDownloadWhoseFileWasRenamedIsTakenBackComplete) {
    const std::string folder = std::filesystem::canonical(downloads.Path()).string();
    std::ofstream(folder + "/Done.mp3", std::ios::binary) << "data";
    std::ofstream(folder + "/Other.mp3", std::ios::binary) << "other file";
    std::vector<KeptTransfer> kept(2);
    kept[0].state = KeptState::Running;
    kept[0].size = 4;
    kept[0].holder = "bob";
    kept[0].remoteName = "C:\\Music\\Done.mp3";
    kept[0].localPath = folder + "/Done.mp3.part";
    kept[1] = kept[0];
    kept[1].remoteName = "C:\\Music\\Other.mp3";
    kept[1].localPath = folder + "/Other.mp3.part"; // its final name holds another size
    const std::string state = downloads / "transfers";
    std::ofstream(state, std::ios::binary) << FormatTransferState(kept);
    Events events;
    services.downloads.AddObserver(&events);
    services.downloads.KeepIn(state);
    services.downloads.RemoveObserver(&events);
    std::map<std::string, TransferEvent> last;
    for (const TransferEvent& event : events.Seen())
        last[event.remoteName] = event;
    ASSERT_EQ(last.size(), 2u) << events.Told();
    EXPECT_EQ(last["C:\\Music\\Done.mp3"].state, TransferState::Complete);
    EXPECT_EQ(last["C:\\Music\\Done.mp3"].localPath, folder + "/Done.mp3");
    EXPECT_TRUE(
        log.Has("Download Of C:\\Music\\Done.mp3 Complete: " + folder + "/Done.mp3", LOG_STATUS));
    EXPECT_EQ(last["C:\\Music\\Other.mp3"].state, TransferState::Queued) << "asked again";
}

TEST_F(DownloadRequestsTest, TheServersWordOnDownloadsThatCannotHappenIsLogged) {
    prefs.SetPort("0");
    Dispatch(MT_QUEUE_FULL, "bob \"Music\\Busy.mp3\" 5000 2");
    EXPECT_TRUE(log.Has("bob Is Busy: Music\\Busy.mp3 Queued There", LOG_STATUS));

    services.downloads.Request(
        "\"Music\\Walled.mp3\" 0123456789abcdef0123456789abcdef 1000 128 44100 60 bob 1 3");
    const size_t asked = session.ServerOutbox().Count();
    Dispatch(MT_DOWNLOAD_INFO, "bob 16777343 0 \"Music\\Walled.mp3\" firewallerror 3");
    EXPECT_TRUE(
        log.Has("Cannot Download Music\\Walled.mp3: Both You And bob Are Firewalled", LOG_ERROR));
    EXPECT_EQ(session.ServerOutbox().Count(), asked) << "no push request that could never work";
    EXPECT_FALSE(services.uploads.PushPermits().Take("bob", "Music\\Walled.mp3"));

    session.QueueServerMessage("dave \"Music\\Other.mp3\"", MT_DOWNLOAD_REQUEST);
    session.QueueServerMessage("bob \"Music\\Texted.mp3\"", MT_DOWNLOAD_REQUEST);
    Dispatch(MT_SERVER_ERROR, "Both you and bob are firewalled; no transfer is possible");
    EXPECT_TRUE(
        log.Has("Cannot Download Music\\Texted.mp3: Both You And bob Are Firewalled", LOG_ERROR));
    Dispatch(MT_SERVER_ERROR, "something else");
    EXPECT_TRUE(log.Has("Server: something else", LOG_ERROR));
}

TEST(DownloadQueue, AnAskedRequestLapsesAfterTenMinutesAndFreesItsPlace) {
    DownloadQueue queue(1);
    DownloadQueue::Changes changes;
    for (const char* name : {"One.mp3", "Two.mp3"}) {
        DownloadQueue::Entry entry;
        entry.id = queue.NewId();
        entry.holder = "bob";
        entry.fileName = name;
        (void)queue.Add(entry, 0, changes);
    }
    ASSERT_EQ(changes.ask.size(), 1u);
    DownloadQueue::Changes later;
    EXPECT_FALSE(queue.TakeOffer("bob", "One.mp3", DownloadQueue::kAnswerTime, later));
    ASSERT_EQ(later.lapsed.size(), 1u);
    EXPECT_EQ(later.lapsed[0].fileName, "One.mp3");
    ASSERT_EQ(later.ask.size(), 1u);
    EXPECT_EQ(later.ask[0].fileName, "Two.mp3");
    DownloadQueue::Changes fresh;
    EXPECT_TRUE(queue.TakeOffer("bob", "Two.mp3", DownloadQueue::kAnswerTime + 1, fresh));
}

} // namespace
