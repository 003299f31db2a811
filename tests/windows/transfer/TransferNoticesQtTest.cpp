#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>

#include <gtest/gtest.h>

#include "kits/app/Looper.h"
#include "kits/app/Message.h"
#include "kits/app/Messenger.h"
#include "kits/interface/Desktop.h"
#include "kits/render/qt/Screenshot.h"
#include "testing/QtTeardown.h"
#include "testing/TestSupport.h"
#include "transfer/TransferEvent.h"
#include "windows/transfer/TransferNotices.h"

namespace {

using kits::qt::ProcessEventsUntil;

// The daemon's own defaults keep a connection from finishing its start
// here; these are a session bus's usual limits.
constexpr const char* kLimits = "<limit name=\"max_incoming_bytes\">1000000000</limit>"
                                "<limit name=\"max_outgoing_bytes\">1000000000</limit>"
                                "<limit name=\"max_message_size\">1000000000</limit>"
                                "<limit name=\"auth_timeout\">240000</limit>"
                                "<limit name=\"pending_fd_timeout\">150000</limit>"
                                "<limit name=\"max_completed_connections\">100000</limit>"
                                "<limit name=\"max_incomplete_connections\">10000</limit>"
                                "<limit name=\"max_connections_per_user\">100000</limit>"
                                "<limit name=\"max_names_per_connection\">50000</limit>"
                                "<limit name=\"max_match_rules_per_connection\">50000</limit>"
                                "<limit name=\"max_replies_per_connection\">50000</limit>";

// A session bus of the test's own: a dbus-daemon that activates no
// service, listening in a temporary folder, stopped at the end.
class PrivateBus {
public:
    // Writes the configuration, starts the daemon and reads the address it prints. When the pipe,
    // the fork or the exec fails, address stays empty, and that is what the test checks.
    PrivateBus() {
        const std::string config = dir / "bus.conf";
        std::ofstream(config)
            << "<busconfig><type>session</type><listen>unix:dir=" << dir.Path().string()
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
               "<allow own=\"*\"/></policy>"
            << kLimits << "</busconfig>";
        int out[2];
        if (pipe(out) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            // The bus goes with the test, however the test ends.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            // The daemon's error output is dropped, so its warnings do not mix with the test's own
            // output.
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            // Descriptor 1 becomes the pipe's writing end, which is where --print-address=1 makes
            // the daemon write its address.
            dup2(out[1], 1);
            close(out[0]);
            execlp("dbus-daemon", "dbus-daemon", ("--config-file=" + config).c_str(),
                   "--print-address=1", "--nofork", nullptr);
            // Reached only when exec fails. _exit skips the exit handlers and the buffered output
            // the child inherited from the test process.
            _exit(127);
        }
        // The parent must give up its copy of the writing end. Otherwise the read below would
        // never see the end of the pipe if the child died without printing, and would block.
        close(out[1]);
        FILE* reading = fdopen(out[0], "r");
        char line[1024] = {};
        // This read also waits for the daemon: it returns once a line has been printed or the
        // child has closed the pipe.
        if (reading != nullptr && std::fgets(line, sizeof line, reading) != nullptr) {
            address = line;
            // fgets keeps the line's end, which is no part of the address.
            while (!address.empty() && (address.back() == '\n' || address.back() == '\r'))
                address.pop_back();
        }
        if (reading != nullptr)
            std::fclose(reading);
    }
    // The check on pid matters: kill with -1 would signal every process the user may signal.
    // waitpid collects the child, so no zombie stays and the daemon has ended before dir is
    // destroyed.
    ~PrivateBus() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    // A copy would stop and wait for the same process a second time.
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    testing_support::TempDir dir;
    pid_t pid = -1;
    std::string address;
};

// Stands in for the desktop's notification service: keeps every Notify
// and answers with ids from 7 on.
class StandInNotifications : public QDBusVirtualObject {
public:
    struct Note {
        QString app;
        QString summary;
        QString body;
        QStringList actions;
        uint id;
    };

    QString introspect(const QString&) const override { return QString(); }

    // Notify carries eight arguments: application, replaced id, icon, summary, body, actions,
    // hints and timeout. Those the test checks sit at 0, 3, 4 and 5. Returning false tells Qt that
    // the message was not handled here.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != "Notify" || message.arguments().size() != 8)
            return false;
        const QList<QVariant> args = message.arguments();
        // The note is stored with the same id that the reply then carries, and next moves on only
        // in the reply: the first note gets 7, the second 8.
        notes.push_back({args[0].toString(), args[3].toString(), args[4].toString(),
                         args[5].toStringList(), next});
        (void)connection.send(message.createReply(QVariant::fromValue(next++)));
        return true;
    }

    std::vector<Note> notes;
    uint next = 7;
};

// Keeps the messages the notes' actions send.
class Target : public BLooper {
public:
    Target() : BLooper("notes target") {}
    // Runs on the looper's thread, while the test calls Opened from its own, so both take the
    // lock. A message of another kind, or one without a path, is passed over.
    void MessageReceived(BMessage* message) override {
        const char* path = nullptr;
        if (message->what == MSG_OPEN_DOWNLOAD_FOLDER &&
            message->FindString("path", &path) == B_OK) {
            std::lock_guard<std::mutex> hold(lock);
            opened.push_back(path);
        }
    }
    std::vector<std::string> Opened() {
        std::lock_guard<std::mutex> hold(lock);
        return opened;
    }

private:
    std::mutex lock;
    std::vector<std::string> opened;
};

// Builds an event whose remote and local paths both end in name. The direction keeps its default,
// so a test that wants an upload sets it afterwards.
TransferEvent Ending(uint64 id, TransferState state, const std::string& name,
                     const std::string& reason = std::string()) {
    TransferEvent event;
    event.id = id;
    event.state = state;
    event.remoteName = "C:\\Music\\" + name;
    event.localPath = "/home/user/downloads/band/" + name;
    event.reason = reason;
    return event;
}

// The notes reach the desktop's service over the session bus, when one
// runs: a complete download with its folder to open, a failed one with why.
TEST(TransferNoticesQt, NotesGoToTheServiceOnTheSessionBusWhenOneRuns) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address.empty()) << "dbus-daemon did not start";
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address.c_str(), 1);
    ASSERT_TRUE(kits::qt::ProcessEventsUntil([] { return true; }));

    auto* target = new Target();
    target->Run();
    const BMessenger targetMessenger(target);
    std::atomic<bool> enabled{true};
    TransferNotices notices(&kits::SystemDesktop(), targetMessenger,
                            [&] { return enabled.load(); });

    // No service on the bus: nothing is shown and nothing waits; the call
    // fails while the events go on.
    notices.TransferChanged(Ending(1, TransferState::Complete, "Unheard.mp3"));
    (void)ProcessEventsUntil([] { return false; }, std::chrono::milliseconds(300));

    // A connection with a name of its own, apart from the session connection, so calls and signals
    // cross the bus as they would between two programs.
    QDBusConnection standInBus = QDBusConnection::connectToBus(
        QString::fromStdString(bus.address), QStringLiteral("stand-in notifications"));
    ASSERT_TRUE(standInBus.isConnected());
    StandInNotifications standIn;
    // The object is registered before the service name is taken, so a Notify that comes as soon as
    // the name has an owner finds its handler.
    ASSERT_TRUE(standInBus.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"),
                                                 &standIn));
    ASSERT_TRUE(standInBus.registerService(QStringLiteral("org.freedesktop.Notifications")));

    // Six events, two notes. Id 2 is told once although its completion is reported twice, and id 3
    // is told as failed. The running, the cancelled and the upload event give none.
    notices.TransferChanged(Ending(2, TransferState::Transferring, "Song.mp3"));
    notices.TransferChanged(Ending(2, TransferState::Complete, "Song.mp3"));
    notices.TransferChanged(Ending(2, TransferState::Complete, "Song.mp3"));
    notices.TransferChanged(Ending(3, TransferState::Failed, "Other.mp3", "the holder is away"));
    notices.TransferChanged(Ending(4, TransferState::Cancelled, "Stopped.mp3"));
    TransferEvent upload = Ending(5, TransferState::Complete, "Served.mp3");
    upload.direction = TransferDirection::Up;
    notices.TransferChanged(upload);
    ASSERT_TRUE(ProcessEventsUntil([&] { return standIn.notes.size() == 2; }));
    EXPECT_EQ(standIn.notes[0].app.toStdString(), "Quaver");
    EXPECT_EQ(standIn.notes[0].summary.toStdString(), "Download Complete");
    EXPECT_EQ(standIn.notes[0].body.toStdString(), "Song.mp3");
    // Actions are a flat list of pairs, a key and then the label shown for it. The key "open" is
    // what ActionInvoked carries back below.
    EXPECT_EQ(standIn.notes[0].actions, (QStringList{"open", "Open Folder"}));
    EXPECT_EQ(standIn.notes[1].summary.toStdString(), "Download Failed");
    EXPECT_EQ(standIn.notes[1].body.toStdString(), "Other.mp3: the holder is away");
    EXPECT_TRUE(standIn.notes[1].actions.isEmpty());

    // The user picks the complete note's action: its folder is asked for.
    // A signal for an id this program was not given does nothing.
    for (uint id : {99u, standIn.notes[0].id}) {
        QDBusMessage invoked = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
        // The signal's arguments are the note's id as an unsigned 32-bit number and the action's
        // key. The id must stay a uint to be sent with that type.
        invoked << id << QStringLiteral("open");
        ASSERT_TRUE(standInBus.send(invoked));
    }
    ASSERT_TRUE(ProcessEventsUntil([&] { return !target->Opened().empty(); }));
    // Id 99 was signalled first, and the bus keeps one sender's order. If it had opened anything,
    // that would stand in the list by the time the known id's folder is there.
    EXPECT_EQ(target->Opened(), (std::vector<std::string>{"/home/user/downloads/band"}));

    // Turned off, the next ending says nothing; a download that runs again
    // and ends again is told again.
    enabled = false;
    notices.TransferChanged(Ending(6, TransferState::Complete, "Quiet.mp3"));
    enabled = true;
    notices.TransferChanged(Ending(3, TransferState::Retrying, "Other.mp3"));
    notices.TransferChanged(Ending(3, TransferState::Complete, "Other.mp3"));
    // Two endings were sent since the second note. The body tells that the third note came from id
    // 3 and not from Quiet.mp3, which ended while notes were off.
    ASSERT_TRUE(ProcessEventsUntil([&] { return standIn.notes.size() == 3; }));
    EXPECT_EQ(standIn.notes[2].body.toStdString(), "Other.mp3");

    standInBus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    QDBusConnection::disconnectFromBus(QStringLiteral("stand-in notifications"));
    testing_support::QuitAndJoin(target);
}

} // namespace
