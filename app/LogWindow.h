#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "kits/app/Message.h"
#include "kits/app/Messenger.h"
#include "kits/interface/GraphicsDefs.h"
#include "kits/interface/Window.h"
#include "kits/kernel/OS.h"
#include "server/Outbox.h"
#include "transfer/SharedFiles.h"
#include "transfer/TransferPermits.h"

class BDirectory;
class BMenuBar;
class BScrollView;
class BTextView;
class FindWindow;
class Listener;
class Napster;
class Preferences;

// Kinds of log line.
enum { LOG_STATUS = 0, LOG_ERROR = 1, LOG_MESSAGE = 2 };

// The main window: the log, and the record of the state every subsystem
// shares. Thread bodies receive a pointer to it.
class LogWindow : public BWindow {
public:
    LogWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
              uint32 workspace);
    ~LogWindow() override;

    // Runs on the window thread.
    void MessageReceived(BMessage* message) override;
    // Runs on the window thread: ends both loops and quits the application.
    bool QuitRequested() override;
    // Ends both loops before the window goes. Called with the window locked.
    void Quit() override;

    // Runs on the window thread. Ends a connection that is still open first.
    void Connect();
    // Runs on the window thread: ends the current connection and both loops,
    // waiting for them with the window unlocked.
    void Disconnect();
    // Runs on the incoming thread. Takes over payload (allocated with new[],
    // length bytes and a terminating zero): frees it or hands it on.
    void ActOnMessage(unsigned short type, unsigned short length, char* payload);
    // Runs on the thread that constructs the window: the start-up notice.
    void ShowGNU();
    // Any thread: opens a new preferences window with this title.
    void ShowPrefsWindow(const char* title);
    // Runs on the incoming thread; takes over text.
    void NewDownload(char* text, unsigned short length);
    // Runs on the incoming thread.
    void ShareMP3s();
    // Runs on the incoming thread; directory is a BDirectory.
    void FindAllMP3s(void* directory);
    // Runs on the incoming thread.
    void BeginUpload(char* text);

    // Any thread: writes one coloured line under the window lock.
    void LogMessage(const char* text, unsigned short kind);
    // Any thread: the colour of later lines of that kind.
    void SetStatusColor(rgb_color color);
    void SetErrorColor(rgb_color color);
    void SetMessageColor(rgb_color color);

    // Runs on the listener thread once it listens: lets the window close the
    // listener when it quits. False when the window is quitting already; the
    // listener thread then ends at once.
    [[nodiscard]] bool AttachListener(Listener* listener);
    // Runs on the listener thread as it ends.
    void DetachListener(Listener* listener);

    // Any thread: queues one server message (a heap copy of text is taken).
    // Messages go out in the order they were queued; a producer never waits.
    void QueueServerMessage(const char* text, unsigned short type);

    // The frame of a new search window on a screen with this frame.
    static BRect FindWindowFrame(BRect screen);

    // True while queued messages wait to be sent; the incoming thread reads
    // nothing while an open outbox holds messages.
    std::atomic<bool> outboxPending{false};
    // The user counts as registered: set when the settings file was read at
    // construction, or once the server accepted a new user's first login.
    std::atomic<bool> settingsLoaded{false};
    std::atomic<Napster*> napster{nullptr};
    Preferences* prefs = nullptr;
    BMenuBar* menuBar = nullptr;
    BScrollView* scrollView = nullptr;
    BTextView* logView = nullptr;
    BDirectory* shareDirectory = nullptr;
    // The search window while one is open; read and written on the window
    // thread only. Other threads reach the search window through
    // findMessenger, which fails cleanly once the window has closed.
    FindWindow* findWindow = nullptr;
    BMessenger findMessenger;
    std::mutex findMessengerLock;
    thread_id inThread = 0;
    thread_id outThread = 0;
    std::vector<thread_id> downloadThreads;
    thread_id receiveThread = 0;
    rgb_color statusColor = {0, 0, 255, 0};
    rgb_color errorColor = {255, 0, 0, 0};
    rgb_color messageColor = {0, 255, 0, 0};
    // Downloads running now; at most two at a time.
    std::atomic<int32> downloadCount{0};
    bool inSubdirectory = false;
    // The files the last share scan announced; peers may fetch only these.
    SharedFiles sharedFiles;
    // Uploads acknowledged with 608, each good for one GET from its requester.
    TransferPermits uploadPermits;
    // Push requests sent with 500, each good for one SEND from its holder.
    TransferPermits pushPermits;

    // The server messages waiting to be sent; OutCommsLoop drains it.
    Outbox outbox{outboxPending};
    // Set while the window ends a connection on purpose, so that the
    // incoming loop does not report it as lost.
    std::atomic<bool> disconnecting{false};
    // The new-user login went out on this connection; its acknowledgement
    // makes the user registered.
    std::atomic<bool> newUserLoginSent{false};

private:
    // Runs on the window thread: closes the connection and waits for both
    // loops. True when the connection was open.
    bool EndConnection();
    // Runs on the window thread: waits for loops that have ended or are
    // ending, with every lock level of the window released meanwhile.
    void JoinLoops();
    // Runs on the window thread: closes the listener and waits for its thread.
    void StopListener();
    // Runs on the window thread: waits for thread with every lock level of
    // the window released, so that the thread may write log lines meanwhile.
    void WaitUnlocked(thread_id thread);
    // Any thread: posts to the search window if one is open; dropped otherwise.
    void PostToSearchWindow(BMessage message);

    // Every connection object made; they live as long as the window, since
    // other threads may still hold one.
    std::vector<std::unique_ptr<Napster>> connections;
    std::mutex listenerLock;
    Listener* listener = nullptr;
    bool listenerStopped = false;
};
