#include "transfer/TransferRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transfer/TransferTexts.h"

namespace {

constexpr bigtime_t kSecond = 1'000'000;

TransferEvent Event(uint64 id, TransferState state, uint64 done = 0, uint64 size = 1'000'000,
                    TransferDirection direction = TransferDirection::Down) {
    TransferEvent event;
    event.id = id;
    event.state = state;
    event.done = done;
    event.size = size;
    event.direction = direction;
    event.user = "holder";
    event.remoteName = "C:\\Music\\Song " + std::to_string(id) + ".mp3";
    event.localPath = "/downloads/Song " + std::to_string(id) + ".mp3";
    return event;
}

std::string Shown(const TransferRow& row) {
    return TransferStateText(row.shown, row.event.reason, row.retryIn, row.event.queuePlace);
}

TEST(TransferTexts, CellsReadAsTheListShowsThem) {
    struct Case {
        std::string got;
        std::string expected;
    };
    const Case cases[] = {
        {std::string(TransferFileName("C:\\Music\\Band - Song.mp3")), "Band - Song.mp3"},
        {std::string(TransferFileName("music/band/song.mp3")), "song.mp3"},
        {std::string(TransferFileName("no extension")), "no extension"},
        {std::string(TransferFileName("mixed/dir\\with \"quotes\" here")), "with \"quotes\" here"},
        {std::string(TransferFileName("ends in a folder\\")), "ends in a folder\\"},
        {TransferStateText(TransferState::Queued, "", -1, -1), "Queued"},
        {TransferStateText(TransferState::Asking, "", -1, -1), "Asking"},
        {TransferStateText(TransferState::Connecting, "", -1, -1), "Connecting"},
        {TransferStateText(TransferState::WaitingForPush, "", -1, -1), "Waiting For Push"},
        {TransferStateText(TransferState::RemotelyQueued, "", -1, -1), "Remotely Queued"},
        {TransferStateText(TransferState::RemotelyQueued, "", -1, 3), "Remotely Queued, place 3"},
        {TransferStateText(TransferState::Transferring, "", -1, -1), "Transferring"},
        {TransferStateText(TransferState::Stalled, "", -1, -1), "Stalled"},
        {TransferStateText(TransferState::Paused, "", -1, -1), "Paused"},
        {TransferStateText(TransferState::Retrying, "", 65, -1), "Retrying In 1:05"},
        {TransferStateText(TransferState::Retrying, "", -4, -1), "Retrying In 0:00"},
        {TransferStateText(TransferState::Complete, "", -1, -1), "Complete"},
        {TransferStateText(TransferState::Complete, "Matches The Announced File", -1, -1),
         "Complete"},
        {TransferStateText(TransferState::Complete, "Differs From The Announced File", -1, -1),
         "Complete: Differs From The Announced File"},
        {TransferStateText(TransferState::Failed, "holder is offline", -1, -1),
         "Failed: holder is offline"},
        {TransferStateText(TransferState::Failed, "", -1, -1), "Failed"},
        {TransferStateText(TransferState::Cancelled, "", -1, -1), "Cancelled"},
        {TransferBytesText(0), "0 B"},
        {TransferBytesText(1023), "1023 B"},
        {TransferBytesText(1536), "1.5 KB"},
        {TransferBytesText(3 * 1024 * 1024 + 400 * 1024), "3.4 MB"},
        {TransferBytesText(1288490189), "1.20 GB"},
        {TransferDoneText(1536, 4 * 1024 * 1024), "1.5 KB of 4.0 MB"},
        {TransferDoneText(1536, 0), "1.5 KB"},
        {TransferRateText(512 * 1024), "512.0 KB/s"},
        {TransferRateText(0), "0 B/s"},
        {TransferTimeText(5), "0:05"},
        {TransferTimeText(754), "12:34"},
        {TransferTimeText(3723), "1:02:03"},
        {TransferTimeText(-1), "\u2013"},
        {TransferDirectionText(TransferDirection::Down), "Down"},
        {TransferDirectionText(TransferDirection::Up), "Up"},
        {QuitAlertText(2, 1), "2 downloads and 1 upload are running. Unfinished downloads keep "
                              "their .part files and go on from there next time.\n\nQuit anyway?"},
        {QuitAlertText(1, 0), "1 download is running. Unfinished downloads keep their .part "
                              "files and go on from there next time.\n\nQuit anyway?"},
        {QuitAlertText(0, 3), "3 uploads are running.\n\nQuit anyway?"},
        {std::to_string(TransferPercent(0, 0)), "0"},
        {std::to_string(TransferPercent(999, 1000)), "99"},
        {std::to_string(TransferPercent(2000, 1000)), "100"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

// Each path a transfer takes, as the services report it, ends in the row
// the user should read.
TEST(TransferRows, EveryPathEndsInTheRowItsEventsSay) {
    struct Case {
        const char* path;
        std::vector<TransferEvent> events;
        TransferDirection direction;
        const char* state;
        uint64 done;
    };
    auto with = [](TransferEvent event, auto change) {
        change(event);
        return event;
    };
    const Case cases[] = {
        {"direct",
         {Event(1, TransferState::Queued), Event(1, TransferState::Asking),
          Event(1, TransferState::Connecting), Event(1, TransferState::Transferring, 400'000)},
         TransferDirection::Down,
         "Transferring",
         400'000},
        {"pushed",
         {Event(2, TransferState::Asking), Event(2, TransferState::WaitingForPush),
          Event(2, TransferState::Transferring, 10)},
         TransferDirection::Down,
         "Transferring",
         10},
        {"remotely queued",
         {Event(3, TransferState::Connecting), with(Event(3, TransferState::RemotelyQueued),
                                                    [](TransferEvent& e) { e.queuePlace = 7; })},
         TransferDirection::Down,
         "Remotely Queued, place 7",
         0},
        {"failed",
         {Event(4, TransferState::Transferring, 300),
          with(Event(4, TransferState::Failed, 300),
               [](TransferEvent& e) { e.reason = "the holder closed the connection"; })},
         TransferDirection::Down,
         "Failed: the holder closed the connection",
         300},
        {"cancelled",
         {Event(5, TransferState::Transferring, 300), Event(5, TransferState::Cancelled, 300)},
         TransferDirection::Down,
         "Cancelled",
         300},
        {"complete",
         {Event(6, TransferState::Transferring, 0), Event(6, TransferState::Complete, 1'000'000)},
         TransferDirection::Down,
         "Complete",
         1'000'000},
        {"upload",
         {Event(7, TransferState::Transferring, 5, 100, TransferDirection::Up)},
         TransferDirection::Up,
         "Transferring",
         5},
        {"retrying",
         {Event(8, TransferState::Transferring, 5),
          with(Event(8, TransferState::Retrying, 5),
               [](TransferEvent& e) { e.retryInSeconds = 90; })},
         TransferDirection::Down,
         "Retrying In 1:30",
         5},
    };
    for (const Case& c : cases) {
        TransferRows rows;
        bigtime_t now = 100 * kSecond;
        for (const TransferEvent& event : c.events)
            rows.Apply(event, now += kSecond / 10);
        ASSERT_EQ(rows.Count(), 1u) << c.path;
        const TransferRow& row = *rows.InOrder().front();
        EXPECT_EQ(Shown(row), c.state) << c.path;
        EXPECT_EQ(row.event.direction, c.direction) << c.path;
        EXPECT_EQ(row.event.done, c.done) << c.path;
        EXPECT_EQ(row.event.user, "holder") << c.path;
    }
}

TEST(TransferRows, NoByteForTenSecondsIsStalledAndTheRateFallsToNothing) {
    TransferRows rows;
    bigtime_t now = 50 * kSecond;
    rows.Apply(Event(1, TransferState::Transferring, 0, 10'000'000), now);
    for (int i = 1; i <= 10; i++)
        rows.Apply(Event(1, TransferState::Transferring, i * 100'000u, 10'000'000),
                   now + i * kSecond / 2);
    now += 5 * kSecond;
    rows.Tick(now);
    const TransferRow* row = rows.Find(1);
    EXPECT_NEAR(row->rate, 200'000, 1) << "100 KB each half second";
    EXPECT_EQ(row->secondsLeft, 45) << "9 MB left at 200 KB/s";

    // Nothing more arrives: the rate falls to 0 within a few seconds and
    // the time left is unknown; after ten seconds the row says Stalled.
    rows.Tick(now + TransferRows::kRateSpan + 1);
    EXPECT_EQ(row->rate, 0);
    EXPECT_EQ(row->secondsLeft, -1);
    EXPECT_EQ(Shown(*row), "Transferring");
    rows.Tick(now + 10 * kSecond);
    EXPECT_EQ(Shown(*row), "Stalled");
    EXPECT_EQ(row->event.state, TransferState::Transferring) << "the service's word is kept";

    // A byte again and it moves on.
    rows.Apply(Event(1, TransferState::Transferring, 1'000'001, 10'000'000), now + 11 * kSecond);
    EXPECT_EQ(Shown(*row), "Transferring");

    // A service's own Stalled is shown as it is.
    rows.Apply(Event(1, TransferState::Stalled, 1'000'001, 10'000'000), now + 12 * kSecond);
    EXPECT_EQ(Shown(*row), "Stalled");
    EXPECT_EQ(row->rate, 0);
}

TEST(TransferRows, TheRetryCountsDownFromWhenItWasSaid) {
    TransferRows rows;
    TransferEvent retrying = Event(1, TransferState::Retrying);
    retrying.retryInSeconds = 30;
    rows.Apply(retrying, 10 * kSecond);
    rows.Tick(10 * kSecond + 12 * kSecond + 1);
    EXPECT_EQ(Shown(*rows.Find(1)), "Retrying In 0:18");
    rows.Tick(10 * kSecond + 40 * kSecond);
    EXPECT_EQ(Shown(*rows.Find(1)), "Retrying In 0:00");
}

TEST(TransferRows, FinishedRowsBeyondAThousandGoOldestFirstRunningOnesStay) {
    TransferRows rows;
    bigtime_t now = kSecond;
    rows.Apply(Event(0, TransferState::Transferring, 1), now);
    for (uint64 id = 1; id <= TransferRows::kKeptFinished + 5; id++)
        rows.Apply(Event(id, TransferState::Complete, 1'000'000), now += 1000);
    EXPECT_EQ(rows.Count(), TransferRows::kKeptFinished + 1);
    EXPECT_NE(rows.Find(0), nullptr) << "a running row never goes";
    for (uint64 id = 1; id <= 5; id++)
        EXPECT_EQ(rows.Find(id), nullptr) << id;
    EXPECT_NE(rows.Find(6), nullptr);
    EXPECT_EQ(rows.InOrder().front()->event.id, 0u);
    EXPECT_EQ(rows.InOrder().back()->event.id, TransferRows::kKeptFinished + 5);
}

TEST(TransferRows, OnlyFinishedRowsAreRemovedAndChangesAreTold) {
    TransferRows rows;
    rows.Apply(Event(1, TransferState::Transferring, 5), kSecond);
    rows.Apply(Event(2, TransferState::Complete, 1'000'000), kSecond);
    rows.Apply(Event(3, TransferState::Failed, 9), kSecond);
    const uint64 before = rows.Generation();
    rows.Remove({1, 2, 99});
    EXPECT_NE(rows.Find(1), nullptr);
    EXPECT_EQ(rows.Find(2), nullptr);
    EXPECT_GT(rows.RemovedAt(), before);
    rows.ClearFinished();
    ASSERT_EQ(rows.Count(), 1u);
    EXPECT_EQ(rows.InOrder().front()->event.id, 1u);

    const uint64 seen = rows.Generation();
    EXPECT_TRUE(rows.ChangedSince(seen).empty());
    rows.Apply(Event(1, TransferState::Transferring, 6), 2 * kSecond);
    ASSERT_EQ(rows.ChangedSince(seen).size(), 1u);
    EXPECT_EQ(rows.ChangedSince(seen).front().event.done, 6u);
}

TEST(TransferRows, CommandsFitTheRowsTheyCanAct) {
    struct Case {
        TransferState state;
        TransferDirection direction;
        bool cancel, pause, resume, retry, remove, sources;
    };
    const auto down = TransferDirection::Down;
    const auto up = TransferDirection::Up;
    const Case cases[] = {
        {TransferState::Queued, down, true, true, false, false, false, true},
        {TransferState::Transferring, down, true, true, false, false, false, true},
        {TransferState::Transferring, up, true, false, false, false, false, false},
        {TransferState::Paused, down, true, false, true, false, false, true},
        {TransferState::Retrying, down, true, true, false, false, false, true},
        {TransferState::Failed, down, false, false, false, true, true, true},
        {TransferState::Cancelled, down, false, false, false, true, true, true},
        {TransferState::Cancelled, up, false, false, false, false, true, false},
        {TransferState::Complete, down, false, false, false, false, true, false},
    };
    for (const Case& c : cases) {
        TransferRow row;
        row.event.state = c.state;
        row.event.direction = c.direction;
        const std::string name =
            TransferStateText(c.state, "", 0, -1) + (c.direction == up ? " up" : " down");
        EXPECT_EQ(CanCancel(row), c.cancel) << name;
        EXPECT_EQ(CanPause(row), c.pause) << name;
        EXPECT_EQ(CanResume(row), c.resume) << name;
        EXPECT_EQ(CanRetry(row), c.retry) << name;
        EXPECT_EQ(CanRemove(row), c.remove) << name;
        EXPECT_EQ(CanFindSources(row), c.sources) << name;
    }
}

TEST(TransferRows, RunningCountsWhatAQuitWouldStop) {
    TransferRows rows;
    rows.Apply(Event(1, TransferState::Transferring), kSecond);
    rows.Apply(Event(2, TransferState::Queued), kSecond);
    rows.Apply(Event(3, TransferState::Paused), kSecond);
    rows.Apply(Event(4, TransferState::Complete), kSecond);
    rows.Apply(Event(5, TransferState::Transferring, 0, 10, TransferDirection::Up), kSecond);
    rows.Apply(Event(6, TransferState::WaitingForPush), kSecond);
    rows.Apply(Event(7, TransferState::Retrying), kSecond);
    rows.Apply(Event(8, TransferState::Connecting), kSecond);
    rows.Apply(Event(9, TransferState::Asking), kSecond);
    EXPECT_EQ(rows.Running(TransferDirection::Down), 3);
    EXPECT_EQ(rows.Running(TransferDirection::Up), 1);
}

} // namespace
