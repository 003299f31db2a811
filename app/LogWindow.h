#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kits/app/Messenger.h"
#include "kits/interface/GraphicsDefs.h"
#include "kits/interface/Window.h"
#include "kits/kernel/Thread.h"
#include "search/SearchResultsSink.h"
#include "server/ConnectionObserver.h"
#include "server/ConnectionStatus.h"
#include "server/LogSink.h"
#include "services/session/RegistrationPrompt.h"

class BMenu;
class BMenuBar;
class BMenuItem;
class BMessage;
class BScrollView;
class BTextView;
class TextLog;
class ClientCore;
class FindWindow;
class PeopleDesk;
class TransfersDesk;
class Preferences;
class StatusBarView;
class Program;
class ServerCommands;

// The main window: the log and the menus. It shows what the client reports
// through the seams it implements (log lines, search results, the
// connection's state, the registration prompt) and hands its menus'
// commands to the client's looper (ServerCommands), the settings' commands
// and the people and transfers desks, which the Program it was attached to
// made around it. It never waits for the client's threads but as it quits.
class LogWindow : public BWindow,
                  public LogSink,
                  public SearchResultsSink,
                  public ConnectionObserver,
                  public RegistrationPrompt {
public:
    // A main window of the program's: the program attaches itself.
    struct ViewOnly {};
    LogWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
              uint32 workspace, ViewOnly);
    // A main window with a program of its own, made at once: for tests and
    // tools that show one main window.
    LogWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
              uint32 workspace);
    ~LogWindow() override;

    // Runs on the window thread.
    void MessageReceived(BMessage* message) override;
    // Runs on the window thread: shuts the core down and quits the application.
    bool QuitRequested() override;
    // Shuts the core down before the window goes. Called with the window locked.
    void Quit() override;
    // Runs on the thread that made the window: the first showing starts the
    // client's looper too.
    void Show() override;

    // Runs on the thread that constructs the window: the start-up notice.
    void ShowGNU();
    // Any thread: opens a new preferences window with this title and
    // returns a messenger to it; opens none once the window quits.
    BMessenger ShowPrefsWindow(const char* title);
    // Runs on the window thread, once the window is shown: the first start's
    // registration form, with this window moved beside it.
    void ShowFirstRegistration();

    // The log keeps this many of the latest lines; older ones are dropped.
    static constexpr int32 kMaxLogLines = 5000;
    // The log's bytes, and a line's, past which it is cut (TextLog).
    static constexpr size_t kMaxLogBytes = 2 << 20;
    static constexpr size_t kMaxLogLineBytes = 4096;

    // Any thread: writes one coloured line under the window lock.
    void LogMessage(const char* text, unsigned short kind) override;
    // Any thread: the colour of later lines of that kind.
    void SetStatusColor(rgb_color color);
    void SetErrorColor(rgb_color color);
    void SetMessageColor(rgb_color color);

    // Runs on the incoming thread: posts to the search window if one is open.
    void AddResult(const char* line) override;
    void UnlockFind() override;
    // Any thread: tells an open search window, and remembers it for the next.
    void ConnectionChanged(bool connected) override;
    // Any thread: the status bar and the Server menu follow.
    void ConnectionStatusChanged(const ConnectionStatus& status) override;
    // Runs on the thread that made the window, from Program's constructor:
    // the parts the window hands its commands to, which stay until the
    // window has gone. Opens the first start's registration form once the
    // window is shown when the settings file was missing.
    void Attach(Program& program, Preferences& prefs, ClientCore& core, PeopleDesk& people);
    // Runs on the incoming thread and returns at once: shows the reason in
    // an alert; once the user dismisses it, this window opens the
    // registration form. Dropped while an alert or a form it opened is up,
    // and once the window quits; quitting closes the alert and opens no form.
    void AskForRegistration(const char* reason) override;

    // Runs on the window thread: Server > Connect To from the server list.
    void FillConnectTo();

    // The frame of a new search window on a screen with this frame.
    static BRect FindWindowFrame(BRect screen);
    // Where a window whose frame is own goes beside the registration form
    // on the first start: to its right, narrowed to fit the screen, or below
    // it when even a narrow window has no room there.
    static BRect FrameBeside(BRect own, BRect form, BRect screen);

    // Posted to itself by the constructor on the first start.
    static constexpr uint32 kShowFirstRegistration = 'QVfr';
    // Sent by the name-refused alert when the user dismissed it.
    static constexpr uint32 kRefusalAnswered = 'QVra';
    // Posted to itself when the connection's state changed, and once a
    // second while the window is up: the status bar and menus follow.
    static constexpr uint32 kStatusChanged = 'QVsc';
    // Posted by the program when the settings were saved: Server > Connect
    // To follows the server list.
    static constexpr uint32 kSettingsSaved = 'QVss';

    // Runs on the window thread, or with the window locked: the menu bar,
    // and the status bar under the log.
    BMenuBar* MenuBar() const { return menuBar; }
    StatusBarView* StatusBar() const { return statusBar; }
    // Any thread while the window is up: the log's text, read under the
    // window lock.
    std::string LogText();
    // Any thread: the open search window's messenger, which fails cleanly
    // once that window has closed.
    BMessenger SearchWindow();

    // For tests and tools only: the parts attached and the windows opened,
    // to drive and read where no command of the window's reaches.
    // Any thread, between Attach and the window's end: the client, the
    // settings store and the two desks.
    ClientCore& Client() const { return *core; }
    Preferences& Settings() const { return *prefs; }
    PeopleDesk& People() const { return *people; }
    TransfersDesk& Transfers() const { return *transfers; }
    // Runs on the window thread, or with the window locked: the search
    // window Find brings forward; nullptr once it is known to have closed.
    FindWindow* ShownSearchWindow() const { return findWindow; }
    // Any thread: the first start's registration form, and the form the
    // name-refused alert led to; each fails cleanly once closed.
    BMessenger FirstRegistration();
    BMessenger RegistrationForm();

private:
    // Runs on the window thread: the user dismissed the name-refused alert.
    void RefusalAnswered();
    // Any thread, promptLock held: ShowPrefsWindow.
    BMessenger OpenPrefsWindow(const char* title);
    // Any thread: posts to the search window if one is open; dropped otherwise.
    void PostToSearchWindow(BMessage message);
    // Runs on the window thread: waits for thread with every lock level of
    // the window released.
    void WaitUnlocked(thread_id thread);
    // Runs on the window thread: the thread of the looper target names
    // (-1 when it has gone), read with every lock level of the window
    // released, as that looper's thread may wait for this window's lock.
    thread_id ThreadUnlocked(const BMessenger& target);
    // Runs on the window thread: the status bar, Connect and Disconnect as
    // the connection stands and the transfers run.
    void ShowStatus();
    // Runs on "Status Ticker": asks for ShowStatus once a second, so that
    // the transfer counts follow, until the window quits.
    void Tick();

    // Runs on the thread that constructs the window: the menus and the log.
    void BuildView();

    // The program's settings store; the preferences windows use it until
    // they have gone, before this window goes.
    Preferences* prefs = nullptr;
    // The client: connection, transfers, shared files, for what the window
    // shows and asks of it on any thread; shut down when this window quits.
    ClientCore* core = nullptr;
    // The people windows and their commands; the core's people sink.
    PeopleDesk* people = nullptr;
    // The Transfers window, its feed, the desktop notes and the quit alert.
    TransfersDesk* transfers = nullptr;
    BMenuBar* menuBar = nullptr;
    // Under the log: where the connection stands, and the transfers running.
    StatusBarView* statusBar = nullptr;
    BMenuItem* connectItem = nullptr;
    BMenuItem* disconnectItem = nullptr;
    // Server > Connect To: the server list's entries.
    BMenu* connectToMenu = nullptr;
    BScrollView* scrollView = nullptr;
    BTextView* logView = nullptr;
    // The search window while one is open; read and written on the window
    // thread only. Other threads reach the search window through
    // findMessenger, which fails cleanly once the window has closed.
    FindWindow* findWindow = nullptr;
    BMessenger findMessenger;
    std::mutex findMessengerLock;
    // The first start's registration form, once it is open; the
    // name-refused alert and the registration form it led to, while either
    // is up; and every preferences window opened. promptLock guards them
    // and quitting.
    BMessenger firstRegistration;
    BMessenger refusedAlert;
    BMessenger registrationForm;
    // From the alert's opening until its answer has been handled.
    bool refusalAsked = false;
    std::vector<BMessenger> prefsWindows;
    bool quitting = false;
    std::mutex promptLock;
    // The colours of the lines of each kind; the window lock guards them.
    rgb_color statusColor = {0, 0, 255, 0};
    rgb_color errorColor = {255, 0, 0, 0};
    rgb_color messageColor = {0, 255, 0, 0};

    Program* program = nullptr;
    // Where the Server and MP3's menus' commands go: the client's looper.
    ServerCommands* server = nullptr;
    // The program of a window made with one of its own.
    std::unique_ptr<Program> ownProgram;
    // Logged in now, as the core last reported.
    std::atomic<bool> online{false};
    // Lines in the log; the window lock guards it.
    std::unique_ptr<TextLog> log;
    // The connection's state as the session last told; statusLock guards it.
    std::mutex statusLock;
    ConnectionStatus lastStatus;
    std::mutex tickLock;
    std::condition_variable tickStop;
    bool ticking = true;
    ::Thread ticker;
};
