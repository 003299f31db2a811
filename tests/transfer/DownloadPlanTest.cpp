#include "transfer/DownloadPlan.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr bigtime_t kSecond = 1'000'000;

std::vector<uint64> Ids(const std::vector<DownloadPlan::Start>& starts) {
    std::vector<uint64> ids;
    for (const auto& s : starts)
        ids.push_back(s.id);
    return ids;
}

TransferState StateOf(const DownloadPlan& plan, uint64 id) {
    return plan.Event(id, 0)->state;
}

TEST(DownloadPlan, QueuedDownloadsTakeTheFreePlacesInOrder) {
    DownloadPlan plan(2);
    const uint64 a = plan.Add("bob", "a.mp3", 10, "");
    const uint64 b = plan.Add("bob", "b.mp3", 10, "");
    const uint64 c = plan.Add("carol", "c.mp3", 10, "");
    EXPECT_EQ(Ids(plan.Due(0)), (std::vector<uint64>{a, b}));
    EXPECT_TRUE(plan.Due(0).empty()) << "both places are taken";
    plan.Running(a, TransferState::Transferring, "/d/a.mp3.part");
    plan.Completed(a, "/d/a.mp3", DigestVerdict::NotChecked);
    const std::vector<DownloadPlan::Start> next = plan.Due(0);
    ASSERT_EQ(Ids(next), std::vector<uint64>{c});
    EXPECT_EQ(next[0].holder, "carol");
    EXPECT_EQ(StateOf(plan, a), TransferState::Complete);
}

TEST(DownloadPlan, EachCauseThatCanPassRetriesOnTheScheduleAndTheOthersFail) {
    const FailureCause passing[] = {FailureCause::NotOnline,       FailureCause::ConnectRefused,
                                    FailureCause::ConnectTimedOut, FailureCause::Stalled,
                                    FailureCause::HolderClosed,    FailureCause::NoSizeReply,
                                    FailureCause::ServerGone};
    for (const FailureCause cause : passing) {
        SCOPED_TRACE(FailureText(cause));
        DownloadPlan plan(1);
        const uint64 id = plan.Add("bob", "a.mp3", 10, "");
        bigtime_t now = 0;
        for (const int32 wait : {30, 60, 120, 300, 600, 1800, 1800}) {
            ASSERT_EQ(Ids(plan.Due(now)), std::vector<uint64>{id});
            plan.Failed(id, cause, now);
            const TransferEvent event = *plan.Event(id, now);
            EXPECT_EQ(event.state, TransferState::Retrying);
            EXPECT_EQ(event.retryInSeconds, wait);
            EXPECT_EQ(event.reason, FailureText(cause));
            EXPECT_TRUE(plan.Due(now + (wait - 1) * kSecond).empty()) << "not before its time";
            EXPECT_EQ(*plan.NextWake(), now + wait * kSecond);
            now += wait * kSecond;
        }
    }
    const FailureCause lasting[] = {FailureCause::HolderFileShorter, FailureCause::DiskFull,
                                    FailureCause::ReadOnly, FailureCause::NameUnstorable};
    for (const FailureCause cause : lasting) {
        SCOPED_TRACE(FailureText(cause));
        DownloadPlan plan(1);
        const uint64 id = plan.Add("bob", "a.mp3", 10, "", {{"carol", "x/a.mp3"}});
        plan.Due(0);
        plan.Failed(id, cause, 0);
        const TransferEvent event = *plan.Event(id, 0);
        EXPECT_EQ(event.state, TransferState::Failed);
        EXPECT_EQ(event.reason, FailureText(cause)) << "says why";
        EXPECT_TRUE(plan.Due(100'000 * kSecond).empty()) << "never again by itself";
        EXPECT_FALSE(plan.NextWake());
    }
}

TEST(DownloadPlan, AFailedHolderGivesWayToTheNextSourceBeforeTheScheduleWaits) {
    DownloadPlan plan(1);
    const uint64 id = plan.Add("bob", "Music\\a.mp3", 10, "d", {{"carol", "c/a.mp3"}});
    EXPECT_EQ(plan.AddSources(id, {{"carol", "c/a.mp3"}, {"dave", "a.mp3"}}), 1u)
        << "a source it has is passed over";
    plan.Due(0);
    plan.Running(id, TransferState::Transferring, "/d/a.mp3.part");
    plan.Failed(id, FailureCause::HolderClosed, 0);
    auto due = plan.Due(0);
    ASSERT_EQ(due.size(), 1u) << "the next holder at once";
    EXPECT_EQ(due[0].holder, "carol");
    EXPECT_EQ(due[0].remoteName, "c/a.mp3");
    EXPECT_EQ(due[0].partPath, "/d/a.mp3.part") << "the .part goes on, never afresh";
    EXPECT_EQ(plan.Event(id, 0)->reason, "Continues From carol");
    plan.Failed(id, FailureCause::NotOnline, 0);
    due = plan.Due(0);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].holder, "dave");
    plan.Failed(id, FailureCause::Stalled, 0);
    EXPECT_TRUE(plan.Due(0).empty()) << "every source failed this round";
    EXPECT_EQ(plan.Event(id, 0)->retryInSeconds, 30);
    due = plan.Due(30 * kSecond);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].holder, "bob") << "the next round begins where the first did";
}

TEST(DownloadPlan, ARemotelyQueuedDownloadWaitsWhatTheHolderSaidAndShowsItsPlace) {
    DownloadPlan plan(1);
    const uint64 id = plan.Add("bob", "a.mp3", 10, "");
    const uint64 other = plan.Add("carol", "b.mp3", 10, "");
    plan.Due(0);
    plan.RemotelyQueued(id, 4, 90, 0);
    TransferEvent event = *plan.Event(id, 10 * kSecond);
    EXPECT_EQ(event.state, TransferState::RemotelyQueued);
    EXPECT_EQ(event.queuePlace, 4);
    EXPECT_EQ(event.retryInSeconds, 80);
    EXPECT_EQ(Ids(plan.Due(10 * kSecond)), std::vector<uint64>{other})
        << "a remotely queued download lets the next one have its place";
    plan.Completed(other, "/d/b.mp3", DigestVerdict::Matches);
    EXPECT_TRUE(plan.Due(89 * kSecond).empty());
    EXPECT_EQ(Ids(plan.Due(90 * kSecond)), std::vector<uint64>{id});

    plan.RemotelyQueued(id, -1, -1, 100 * kSecond);
    event = *plan.Event(id, 100 * kSecond);
    EXPECT_EQ(event.queuePlace, -1);
    EXPECT_EQ(event.retryInSeconds, kRemoteQueueWaitSeconds);
    EXPECT_EQ(plan.Event(other, 0)->reason, kDigestMatches);
}

TEST(DownloadPlan, CommandsPauseResumeRetryAndCancel) {
    DownloadPlan plan(1);
    const uint64 a = plan.Add("bob", "a.mp3", 10, "");
    const uint64 b = plan.Add("bob", "b.mp3", 10, "");
    plan.Due(0);
    EXPECT_TRUE(plan.Pause(a)) << "the running one must let its connection go";
    EXPECT_EQ(Ids(plan.Due(0)), std::vector<uint64>{b}) << "its place goes to the next";
    EXPECT_FALSE(plan.Pause(a));
    plan.Resume(a);
    EXPECT_EQ(StateOf(plan, a), TransferState::Queued);
    EXPECT_TRUE(plan.Cancel(b));
    EXPECT_EQ(Ids(plan.Due(0)), std::vector<uint64>{a});
    plan.Failed(a, FailureCause::Stalled, 0);
    plan.Retry(a, 5 * kSecond);
    EXPECT_EQ(Ids(plan.Due(5 * kSecond)), std::vector<uint64>{a}) << "retried now";
    plan.Failed(a, FailureCause::DiskFull, 0);
    plan.Retry(a, 0);
    EXPECT_EQ(Ids(plan.Due(0)), std::vector<uint64>{a}) << "the user may retry a failed one";
    plan.Retry(b, 0);
    EXPECT_EQ(StateOf(plan, b), TransferState::Queued) << "and a cancelled one";
    EXPECT_FALSE(plan.Event(999, 0));
    EXPECT_FALSE(plan.Pause(999));
}

TEST(DownloadPlan, KeptAsTheStateFileWantsAndRestoredInOrder) {
    DownloadPlan plan(2);
    const uint64 running = plan.Add("bob", "run.mp3", 10, "d1");
    const uint64 paused = plan.Add("bob", "paused.mp3", 10, "");
    const uint64 retrying = plan.Add("bob", "retry.mp3", 10, "");
    const uint64 queued = plan.Add("bob", "queued.mp3", 10, "");
    const uint64 failed = plan.Add("bob", "failed.mp3", 10, "");
    const uint64 done = plan.Add("bob", "done.mp3", 10, "");
    const uint64 cancelled = plan.Add("bob", "gone.mp3", 10, "");
    plan.Pause(paused);
    plan.Due(0); // running, retrying
    plan.Running(running, TransferState::Transferring, "/d/run.mp3.part");
    plan.Failed(retrying, FailureCause::Stalled, 0); // queued takes the place
    plan.Due(0);
    plan.Running(queued, TransferState::Connecting, "");
    plan.Failed(queued, FailureCause::ReadOnly, 0);
    plan.Due(0);
    plan.Failed(failed, FailureCause::DiskFull, 0);
    plan.Due(0);
    plan.Completed(done, "/d/done.mp3", DigestVerdict::NotChecked);
    plan.Cancel(cancelled);

    const std::vector<KeptTransfer> kept = plan.Kept();
    ASSERT_EQ(kept.size(), 6u) << "a cancelled download is not kept";
    EXPECT_EQ(kept[0].state, KeptState::Running);
    EXPECT_EQ(kept[0].localPath, "/d/run.mp3.part");
    EXPECT_EQ(kept[0].digest, "d1");
    EXPECT_EQ(kept[1].state, KeptState::Paused);
    EXPECT_EQ(kept[2].state, KeptState::Retrying);
    EXPECT_EQ(kept[2].tries, 1u);
    EXPECT_EQ(kept[3].state, KeptState::Failed);
    EXPECT_EQ(kept[5].state, KeptState::Complete);

    DownloadPlan again(2);
    std::vector<KeptTransfer> earlier = kept;
    earlier.insert(earlier.begin(), earlier[2]); // a retrying one ahead of the running one
    earlier.erase(earlier.begin() + 3);
    const std::vector<uint64> ids = again.Restore(earlier, 1000);
    ASSERT_EQ(ids.size(), 6u);
    EXPECT_TRUE(again.Due(1000).empty()) << "nothing is asked for before the login";
    again.Release();
    const std::vector<DownloadPlan::Start> due = again.Due(1000);
    ASSERT_EQ(due.size(), 2u);
    EXPECT_EQ(due[0].remoteName, "run.mp3") << "what was running starts first";
    EXPECT_EQ(due[0].partPath, "/d/run.mp3.part");
    EXPECT_EQ(due[1].remoteName, "retry.mp3");
    for (const uint64 id : ids) {
        const TransferEvent event = *again.Event(id, 1000);
        if (event.remoteName == "paused.mp3") {
            EXPECT_EQ(event.state, TransferState::Paused) << "stays paused";
        }
        if (event.remoteName == "done.mp3") {
            EXPECT_EQ(event.state, TransferState::Complete);
        }
        if (event.remoteName == "failed.mp3") {
            EXPECT_EQ(event.state, TransferState::Failed);
        }
    }
}

TEST(DownloadPlan, TheHistoryKeepsTheLastFiveHundredUntilCleared) {
    DownloadPlan plan(600);
    std::vector<uint64> ids;
    for (int i = 0; i < 503; i++)
        ids.push_back(plan.Add("bob", std::to_string(i) + ".mp3", 10, ""));
    const uint64 waiting = plan.Add("bob", "waiting.mp3", 10, "");
    plan.Due(0);
    plan.Pause(waiting);
    for (const uint64 id : ids)
        plan.Completed(id, "/d/x.mp3", DigestVerdict::NotChecked);
    EXPECT_FALSE(plan.Event(ids[0], 0));
    EXPECT_FALSE(plan.Event(ids[2], 0));
    EXPECT_TRUE(plan.Event(ids[3], 0)) << "the 500 latest stay";
    EXPECT_EQ(plan.Kept().size(), 501u);
    plan.Remove({ids[3], waiting});
    EXPECT_FALSE(plan.Event(ids[3], 0));
    EXPECT_TRUE(plan.Event(waiting, 0)) << "Remove forgets finished ones only";
    plan.ClearFinished();
    EXPECT_EQ(plan.Kept().size(), 1u);
}

TEST(DownloadPlan, TheServerGoingAwaySendsEveryUnansweredDownloadToTheSchedule) {
    DownloadPlan plan(3);
    const uint64 a = plan.Add("bob", "a.mp3", 10, "", {{"carol", "a.mp3"}});
    const uint64 b = plan.Add("bob", "b.mp3", 10, "");
    const uint64 running = plan.Add("bob", "r.mp3", 10, "");
    plan.Due(0);
    plan.Running(running, TransferState::Transferring, "/d/r.mp3.part");
    const uint64 c = plan.Add("bob", "c.mp3", 10, "");
    EXPECT_EQ(plan.ServerGone(0), (std::vector<uint64>{a, b}));
    EXPECT_EQ(StateOf(plan, running), TransferState::Transferring)
        << "a transfer under way goes on over its own connection";
    for (const uint64 id : {a, b}) {
        const TransferEvent event = *plan.Event(id, 0);
        EXPECT_EQ(event.state, TransferState::Retrying);
        EXPECT_EQ(event.user, "bob") << "no other source for a server that is gone";
        EXPECT_EQ(event.reason, FailureText(FailureCause::ServerGone));
    }
    EXPECT_EQ(StateOf(plan, c), TransferState::Queued);
}

} // namespace

TEST(DownloadPlan, AFileItWantsAlreadyIsNotAddedTwice) {
    struct Case {
        const char* name;
        std::function<void(DownloadPlan&, uint64)> before;
        bool again; // a second ask is a new download
    };
    const Case cases[] = {
        {"queued", [](DownloadPlan&, uint64) {}, false},
        {"running",
         [](DownloadPlan& plan, uint64 id) {
             plan.Due(0);
             plan.Running(id, TransferState::Transferring, "/d/a.mp3.part");
         },
         false},
        {"retrying",
         [](DownloadPlan& plan, uint64 id) {
             plan.Due(0);
             plan.Failed(id, FailureCause::Stalled, 0);
         },
         false},
        {"paused", [](DownloadPlan& plan, uint64 id) { plan.Pause(id); }, false},
        {"complete",
         [](DownloadPlan& plan, uint64 id) {
             plan.Due(0);
             plan.Completed(id, "/d/a.mp3", DigestVerdict::NotChecked);
         },
         true},
        {"cancelled", [](DownloadPlan& plan, uint64 id) { plan.Cancel(id); }, true},
        {"failed", [](DownloadPlan& plan, uint64 id) { plan.Abandon(id, "Refused"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DownloadPlan plan(2);
        const uint64 id = plan.Add("bob", "a.mp3", 10, "", {{"carol", "x/a.mp3"}});
        c.before(plan, id);
        bool added = true;
        const uint64 second = plan.Add("bob", "a.mp3", 10, "", {}, &added);
        EXPECT_EQ(added, c.again);
        EXPECT_EQ(second == id, !c.again);
        // The same file of one of its other sources is the same download.
        const uint64 third = plan.Add("carol", "x/a.mp3", 10, "", {}, &added);
        EXPECT_EQ(third == id, !c.again);
        EXPECT_TRUE(plan.Add("dave", "a.mp3", 10, "", {}, &added) != id && added)
            << "another holder's file";
    }
}
