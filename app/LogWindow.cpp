#include "app/LogWindow.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "QuaverVersion.h"
#include "app/Commands.h"
#include "app/PeopleDesk.h"
#include "app/Program.h"
#include "app/StatusBarView.h"
#include "app/TransfersDesk.h"
#include "core/ClientCore.h"
#include "kits/app/Application.h"
#include "kits/app/Invoker.h"
#include "kits/app/LooperUnlocked.h"
#include "kits/app/Message.h"
#include "kits/interface/Alert.h"
#include "kits/interface/Font.h"
#include "kits/interface/Menu.h"
#include "kits/interface/MenuBar.h"
#include "kits/interface/MenuItem.h"
#include "kits/interface/Screen.h"
#include "kits/interface/ScrollView.h"
#include "kits/interface/TextLog.h"
#include "kits/interface/TextView.h"
#include "server/MessageTypes.h"
#include "server/ServerCommands.h"
#include "settings/Preferences.h"
#include "windows/search/FindWindow.h"
#include "windows/settings/PrefsWindow.h"

namespace {

// The start-up notice, one log line each; the last leaves an empty line.
constexpr const char* kNotice[] = {
    "Quaver version " QUAVER_VERSION ", a client for the Napster file-sharing network.",
    "Quaver is free software, distributed under the terms of the GNU General Public License, "
    "version 2 or (at your option) any later version.",
    "It comes with ABSOLUTELY NO WARRANTY; not even the implied warranty of MERCHANTABILITY or "
    "FITNESS FOR A PARTICULAR PURPOSE.",
    "You may redistribute it under the licence's conditions: read them in the LICENSE file that "
    "comes with Quaver, or at https://www.gnu.org/licenses/.",
    "Choose Server > Connect to go online.\n",
};

} // namespace

LogWindow::LogWindow(BRect frame, const char* title, window_look look, window_feel feel,
                     uint32 flags, uint32 workspace, ViewOnly)
    : BWindow(frame, title, look, feel, flags, workspace) {
    BuildView();
}

LogWindow::LogWindow(BRect frame, const char* title, window_look look, window_feel feel,
                     uint32 flags, uint32 workspace)
    : BWindow(frame, title, look, feel, flags, workspace) {
    BuildView();
    ownProgram = std::make_unique<Program>(*this);
}

void LogWindow::Attach(Program& made, Preferences& store, ClientCore& client, PeopleDesk& desk) {
    program = &made;
    server = &made.Server();
    prefs = &store;
    core = &client;
    people = &desk;
    transfers = &made.Transfers();
    // The first start's registration form opens once this window is on the
    // screen, so that it comes up in front of it.
    if (!core->GetSession().Registered())
        PostMessage(kShowFirstRegistration);
    // A settings file that is there but could not be read is said so; the
    // start goes on as without one.
    if (const std::string problem = prefs->ReadProblem(); !problem.empty())
        LogMessage(problem.c_str(), LOG_ERROR);
    FillConnectTo();
    ShowStatus();
    (void)ticker.Start("Status Ticker", [this] { Tick(); });
}

void LogWindow::BuildView() {
    BRect barFrame = Bounds();
    barFrame.bottom = barFrame.top + 19;
    menuBar = new BMenuBar(barFrame, "Quaver Menu", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
                           B_ITEMS_IN_ROW, true);
    BMenu* serverMenu = new BMenu("Server", B_ITEMS_IN_COLUMN);
    serverMenu->AddItem(new BMenuItem("Register", new BMessage(MSG_SHOW_REGISTRATION), 'R'));
    connectItem = new BMenuItem("Connect", new BMessage(MSG_CONNECT), 'S');
    serverMenu->AddItem(connectItem);
    disconnectItem = new BMenuItem("Disconnect", new BMessage(MSG_DISCONNECT), 'D');
    serverMenu->AddItem(disconnectItem);
    connectToMenu = new BMenu("Connect To", B_ITEMS_IN_COLUMN);
    serverMenu->AddItem(connectToMenu);
    serverMenu->AddItem(new BMenuItem("Preferences", new BMessage(MSG_SHOW_PREFERENCES), 'P'));
    serverMenu->AddSeparatorItem();
    // Quit does what the close box does.
    serverMenu->AddItem(new BMenuItem("Quit", new BMessage(B_QUIT_REQUESTED), 'Q'));
    menuBar->AddItem(serverMenu);
    BMenu* mp3Menu = new BMenu("MP3's", B_ITEMS_IN_COLUMN);
    mp3Menu->AddItem(new BMenuItem("Find", new BMessage(MSG_SHOW_FIND), 'F'));
    mp3Menu->AddItem(new BMenuItem("Rescan Share", new BMessage(MSG_RESCAN_SHARE), 'U'));
    mp3Menu->AddItem(new BMenuItem("Transfers", new BMessage(MSG_SHOW_TRANSFERS), 'T'));
    menuBar->AddItem(mp3Menu);
    BMenu* peopleMenu = new BMenu("People", B_ITEMS_IN_COLUMN);
    peopleMenu->AddItem(new BMenuItem("Browse...", new BMessage(MSG_PROMPT_BROWSE), 'B'));
    peopleMenu->AddItem(new BMenuItem("Who Is...", new BMessage(MSG_PROMPT_WHOIS), 'I'));
    peopleMenu->AddItem(new BMenuItem("Message...", new BMessage(MSG_PROMPT_MESSAGE), 'M'));
    peopleMenu->AddSeparatorItem();
    peopleMenu->AddItem(new BMenuItem("Hotlist", new BMessage(MSG_SHOW_HOTLIST), 'H'));
    peopleMenu->AddItem(new BMenuItem("Channels", new BMessage(MSG_SHOW_CHANNELS), 'L'));
    menuBar->AddItem(peopleMenu);
    AddChild(menuBar);

    const BRect bounds = Bounds();
    // The status bar takes the window's bottom; the log with its scroll
    // bars the rest under the menus.
    statusBar = new StatusBarView(BRect(bounds.left, bounds.bottom - StatusBarView::kHeight + 1,
                                        bounds.right, bounds.bottom));
    const BRect logFrame(bounds.left, menuBar->Frame().bottom + 1, bounds.right - 14,
                         bounds.bottom - StatusBarView::kHeight - 15);
    const BRect textRect(0, 0, logFrame.Width(), logFrame.Height());
    logView = new BTextView(logFrame, "Log Window", textRect, B_FOLLOW_ALL_SIDES,
                            B_WILL_DRAW | B_PULSE_NEEDED | B_NAVIGABLE);
    SetStatusColor(make_color(0, 0, 255, 0));
    SetErrorColor(make_color(255, 0, 0, 0));
    SetMessageColor(make_color(0, 255, 0, 0));
    logView->SetAlignment(B_ALIGN_LEFT);
    logView->SetViewColor(make_color(0, 0, 0, 0));
    logView->SetAutoindent(false);
    logView->MakeEditable(false);
    logView->MakeResizable(true);
    logView->MakeSelectable(true);
    logView->SetWordWrap(true);
    logView->SetStylable(true);
    logView->SetFontAndColor(be_bold_font, B_FONT_ALL, &statusColor);
    log = std::make_unique<TextLog>(
        logView, TextLog::Limits{kMaxLogLines, kMaxLogBytes, kMaxLogLineBytes, false});

    ShowGNU();

    scrollView = new BScrollView("scrollTextView", logView, B_FOLLOW_ALL_SIDES, B_FRAME_EVENTS,
                                 true, true, B_FANCY_BORDER);
    AddChild(scrollView);
    AddChild(statusBar);
}

LogWindow::~LogWindow() {
    // Quit() has shut the program down; a program of this window's own
    // goes with it (and shuts the client down when Quit() never ran).
    ownProgram.reset();
}

void LogWindow::MessageReceived(BMessage* message) {
    AssertLooperThread();
    switch (message->what) {
    case MSG_SHOW_REGISTRATION:
        ShowPrefsWindow("Registration");
        break;
    case kShowFirstRegistration:
        ShowFirstRegistration();
        break;
    case kRefusalAnswered:
        RefusalAnswered();
        break;
    case MSG_CONNECT:
        server->Connect();
        break;
    case MSG_DISCONNECT:
        server->Disconnect();
        break;
    case MSG_CONNECT_TO: {
        int32 index = -1;
        if (message->FindInt32("index", &index) == B_OK && prefs->UseServer(index)) {
            (void)prefs->WriteFile();
            server->Connect();
        }
        break;
    }
    case kStatusChanged:
        ShowStatus();
        break;
    case kSettingsSaved:
        FillConnectTo();
        break;
    case MSG_SHOW_PREFERENCES:
        ShowPrefsWindow("Preferences");
        break;
    case MSG_SHOW_FIND: {
        BMessenger current;
        {
            std::lock_guard<std::mutex> guard(findMessengerLock);
            current = findMessenger;
        }
        // Asked, not locked: the search window's thread logs under its own
        // lock (a Get's request), and would wait for this window's lock
        // while this one waited for its. A search window that has begun to
        // close takes no message and counts as gone, even before its
        // closing notice arrives.
        if (findWindow != nullptr && current.SendMessage(BWindow::kComeForward) == B_OK)
            break;
        findWindow =
            new FindWindow(FindWindowFrame(BScreen(this).Frame()), "Quaver Find", *core, *people);
        {
            std::lock_guard<std::mutex> guard(findMessengerLock);
            findMessenger = BMessenger(findWindow);
        }
        // Set after the messenger: a later change is posted to the window.
        findWindow->SetConnected(online.load());
        findWindow->Show();
        break;
    }
    case MSG_FIND_CLOSED: {
        // The notice may come after a new search window has been opened;
        // only a window that is really gone is forgotten.
        std::lock_guard<std::mutex> guard(findMessengerLock);
        if (!findMessenger.IsValid()) {
            findMessenger = BMessenger();
            findWindow = nullptr;
        }
        break;
    }
    case MSG_FIND: {
        const char* text = nullptr;
        if (message->FindString("FindString", &text) == B_OK && text != nullptr)
            core->GetSearch().Find(text);
        break;
    }
    case MSG_GET: {
        // The other holders of the same file the search window found.
        std::vector<std::string> others;
        const char* other = nullptr;
        for (int32 i = 0; message->FindString("OtherResultLine", i, &other) == B_OK; i++)
            others.emplace_back(other);
        (void)core->GetDownloads().Request(message->GetString("ResultLine", ""), others);
        break;
    }
    case MSG_REGISTER:
        // As a saved form does.
        program->SettingsSaved();
        break;
    case MSG_RESCAN_SHARE:
        server->RescanShare();
        break;
    case B_SIMPLE_DATA:
        break;
    case B_QUIT_REQUESTED:
        (void)be_app_messenger.SendMessage(B_QUIT_REQUESTED);
        break;
    default:
        if (!transfers->HandleCommand(message) && !people->HandleCommand(message))
            BWindow::MessageReceived(message);
        break;
    }
}

bool LogWindow::QuitRequested() {
    // Running transfers ask first; the alert's Quit asks again.
    if (!transfers->MayQuit(core->GetUploads().RunningUploads()))
        return false;
    BMessenger alert;
    {
        std::lock_guard<std::mutex> guard(promptLock);
        quitting = true;
        alert = refusedAlert;
    }
    // A name-refused alert still up goes with this window, before it.
    const thread_id alertThread = ThreadUnlocked(alert);
    if (alert.SendMessage(B_QUIT_REQUESTED) == B_OK)
        WaitUnlocked(alertThread);
    // The preferences windows use the settings store this window deletes:
    // they go first, a save under way finishing before.
    std::vector<BMessenger> forms;
    {
        std::lock_guard<std::mutex> guard(promptLock);
        forms = prefsWindows;
    }
    for (const BMessenger& form : forms) {
        const thread_id formThread = ThreadUnlocked(form);
        if (form.SendMessage(B_QUIT_REQUESTED) == B_OK)
            WaitUnlocked(formThread);
    }
    BMessenger search;
    {
        std::lock_guard<std::mutex> guard(findMessengerLock);
        search = findMessenger;
    }
    // The search window's Quit still posts to the application, so it must
    // have gone before the application may: wait for its thread.
    const thread_id searchThread = ThreadUnlocked(search);
    if (search.SendMessage(B_QUIT_REQUESTED) == B_OK)
        WaitUnlocked(searchThread);
    program->Shutdown([this](thread_id thread) { WaitUnlocked(thread); });
    // Through the messenger: the application may quit and go before this
    // window has finished quitting.
    BMessage agreed(B_QUIT_REQUESTED);
    agreed.AddBool(kMainWindowAgreed, true);
    (void)be_app_messenger.SendMessage(&agreed);
    return true;
}

void LogWindow::Quit() {
    {
        std::lock_guard<std::mutex> hold(tickLock);
        ticking = false;
    }
    tickStop.notify_all();
    ticker.Join();
    // Done already when QuitRequested agreed; here for a Quit without it.
    program->Shutdown([this](thread_id thread) { WaitUnlocked(thread); });
    BWindow::Quit();
}

void LogWindow::Show() {
    BWindow::Show();
    program->StartClient();
}

void LogWindow::Tick() {
    std::unique_lock<std::mutex> hold(tickLock);
    while (!tickStop.wait_for(hold, std::chrono::seconds(1), [this] { return !ticking; }))
        PostMessage(kStatusChanged);
}

void LogWindow::ConnectionStatusChanged(const ConnectionStatus& status) {
    {
        std::lock_guard<std::mutex> hold(statusLock);
        lastStatus = status;
    }
    PostMessage(kStatusChanged);
}

void LogWindow::ShowStatus() {
    ConnectionStatus status;
    {
        std::lock_guard<std::mutex> hold(statusLock);
        status = lastStatus;
    }
    status.downloads = core->GetDownloads().Running();
    status.uploads = core->GetUploads().RunningUploads();
    statusBar->Show(status);
    const bool offline = status.phase == ConnectionPhase::Offline;
    const bool waiting = status.phase == ConnectionPhase::Reconnecting;
    connectItem->SetEnabled(offline || waiting);
    disconnectItem->SetEnabled(!offline);
}

void LogWindow::FillConnectTo() {
    (void)connectToMenu->RemoveItems(0, connectToMenu->CountItems(), true);
    const std::vector<ServerEntry> servers = prefs->GetServerList();
    for (size_t i = 0; i < servers.size(); i++) {
        auto* message = new BMessage(MSG_CONNECT_TO);
        message->AddInt32("index", static_cast<int32>(i));
        auto* item = new BMenuItem(servers[i].name.c_str(), message);
        item->SetMarked(static_cast<int>(i) == prefs->GetChosenServer());
        connectToMenu->AddItem(item);
    }
    if (servers.empty()) {
        auto* none = new BMenuItem("No Servers Listed (Server > Preferences)", nullptr);
        none->SetEnabled(false);
        connectToMenu->AddItem(none);
    }
}

BRect LogWindow::FindWindowFrame(BRect screen) {
    BRect frame(30, 40, screen.right - 30, screen.bottom - 40);
    if (frame.right - frame.left > 800)
        frame.right = frame.left + 800;
    if (frame.bottom - frame.top > 600)
        frame.bottom = frame.top + 600;
    return frame;
}

void LogWindow::ShowGNU() {
    for (const char* text : kNotice)
        LogMessage(text, LOG_STATUS);
}

BRect LogWindow::FrameBeside(BRect own, BRect form, BRect screen) {
    constexpr float kGap = 10;
    constexpr float kNarrowest = 300;
    BRect frame = own;
    frame.OffsetTo(form.right + kGap + 1, std::max(form.top, screen.top + kGap));
    if (frame.right > screen.right - kGap)
        frame.right = screen.right - kGap;
    if (frame.Width() >= kNarrowest)
        return frame;
    // No room to the right: below the form, as wide as the window was.
    frame = own;
    frame.OffsetTo(form.left, form.bottom + 3 * kGap);
    return frame;
}

void LogWindow::ShowFirstRegistration() {
    std::lock_guard<std::mutex> guard(promptLock);
    if (quitting)
        return;
    auto* form = new PrefsWindow("Registration", prefs);
    const BRect formFrame = form->Frame();
    const BRect frame = FrameBeside(Frame(), formFrame, BScreen(this).Frame());
    MoveTo(frame.LeftTop());
    ResizeTo(frame.Width(), frame.Height());
    firstRegistration = BMessenger(form);
    prefsWindows.push_back(firstRegistration);
    form->Show();
}

BMessenger LogWindow::ShowPrefsWindow(const char* title) {
    std::lock_guard<std::mutex> guard(promptLock);
    return OpenPrefsWindow(title);
}

BMessenger LogWindow::OpenPrefsWindow(const char* title) {
    // Once quitting has begun no form opens: the store goes with this window.
    if (quitting)
        return BMessenger();
    PrefsWindow* window = new PrefsWindow(title, prefs);
    BMessenger form(window);
    std::erase_if(prefsWindows, [](const BMessenger& open) { return !open.IsValid(); });
    prefsWindows.push_back(form);
    window->Show();
    return form;
}

void LogWindow::LogMessage(const char* text, unsigned short kind) {
    if (!Lock())
        return;
    logView->SetStylable(true);
    const rgb_color* color = nullptr;
    if (kind == LOG_STATUS)
        color = &statusColor;
    else if (kind == LOG_ERROR)
        color = &errorColor;
    else if (kind == LOG_MESSAGE)
        color = &messageColor;
    log->AddLine(text != nullptr ? text : "", color);
    Unlock();
}

std::string LogWindow::LogText() {
    if (!Lock())
        return {};
    std::string text = logView->Text();
    Unlock();
    return text;
}

BMessenger LogWindow::SearchWindow() {
    std::lock_guard<std::mutex> guard(findMessengerLock);
    return findMessenger;
}

BMessenger LogWindow::FirstRegistration() {
    std::lock_guard<std::mutex> guard(promptLock);
    return firstRegistration;
}

BMessenger LogWindow::RegistrationForm() {
    std::lock_guard<std::mutex> guard(promptLock);
    return registrationForm;
}

void LogWindow::SetStatusColor(rgb_color color) {
    if (Lock()) {
        statusColor = color;
        Unlock();
    }
}

void LogWindow::SetErrorColor(rgb_color color) {
    if (Lock()) {
        errorColor = color;
        Unlock();
    }
}

void LogWindow::SetMessageColor(rgb_color color) {
    if (Lock()) {
        messageColor = color;
        Unlock();
    }
}

void LogWindow::PostToSearchWindow(BMessage message) {
    BMessenger target;
    {
        std::lock_guard<std::mutex> guard(findMessengerLock);
        target = findMessenger;
    }
    // Fails cleanly when the window has closed in the meantime.
    (void)target.SendMessage(&message);
}

void LogWindow::AddResult(const char* line) {
    BMessage result(MSG_ADD_RESULT);
    result.AddString("result", line != nullptr ? line : "");
    PostToSearchWindow(result);
}

void LogWindow::ConnectionChanged(bool connected) {
    online = connected;
    BMessage notice(MSG_CONNECTION_CHANGED);
    notice.AddBool("connected", connected);
    PostToSearchWindow(notice);
}

void LogWindow::UnlockFind() {
    PostToSearchWindow(BMessage(MSG_UNLOCK_FIND));
}

void LogWindow::AskForRegistration(const char* reason) {
    std::lock_guard<std::mutex> guard(promptLock);
    // A flood of refusals asks once: the user answers one at a time.
    if (quitting || refusalAsked || registrationForm.IsValid())
        return;
    // The alert deletes itself as it closes, and its invoker with it.
    auto* alert =
        new BAlert("Nick Taken", reason, "OK", nullptr, nullptr, B_WIDTH_AS_USUAL, B_INFO_ALERT);
    refusedAlert = BMessenger(alert);
    refusalAsked = true;
    (void)alert->Go(new BInvoker(new BMessage(kRefusalAnswered), BMessenger(this)));
}

void LogWindow::RefusalAnswered() {
    std::lock_guard<std::mutex> guard(promptLock);
    refusedAlert = BMessenger();
    refusalAsked = false;
    registrationForm = OpenPrefsWindow("Registration");
}

thread_id LogWindow::ThreadUnlocked(const BMessenger& target) {
    const LooperUnlocked unlocked(this);
    thread_id thread = -1;
    if (target.LockTarget()) {
        BLooper* looper = nullptr;
        (void)target.Target(&looper);
        thread = looper->Thread();
        looper->Unlock();
    }
    return thread;
}

void LogWindow::WaitUnlocked(thread_id thread) {
    if (thread <= 0)
        return;
    const LooperUnlocked unlocked(this);
    status_t ignored = B_OK;
    (void)wait_for_thread(thread, &ignored);
}
