// One copy of Quaver for the end-to-end tests: the application object made
// as main() makes it, driven through its windows by
// commands read from standard input, one per line with tab-separated
// arguments, each answered with one JSON line on standard output:
//
//   connect | disconnect | show-find     post that command to the main window
//   log                                  {"lines": [{"text", "color": [r,g,b]}]}
//   search <artist> <song> [enter]       types into the search window, presses Find
//                                        (or Enter in the song field)
//   results                              {"open", "findEnabled", "rows": [...]}
//   get <row>                            selects the row, presses Get
//   fetch <row>                          double-clicks the row
//   windows                              every window, with its transfer rows
//   running                              {"downloads", "uploads"}: the transfers that
//                                        connect or move, as the quit check counts
//                                        them (a quit while one does asks first)
//   cancel <title>                       presses Cancel on the first row of the
//                                        first transfer window so titled
//   type <title> <field> <text>          types into the named text field of the
//                                        first window so titled
//   click <title> <control>              presses the named control there
//   pick <menu> <item>                   chooses the item of the main window's menu
//   text <title> <view>                  {"text"} of the named text view, string
//                                        view or text field of the first window
//                                        so titled
//   rows <title> <list>                  {"rows": [text, ...]} of the named list
//                                        there: a result's leaf name, a hotlist
//                                        name with "online"/"offline", a channel
//                                        or a member, a transfer's "user | state
//                                        | tool tip"
//   select <title> <list> <row>          selects the row of the named list there
//
// Typing, clicks, rows and menus go through node_display: the Qt node sends
// Qt's own mouse and key events to the widgets on the screen.
//   screenshots <prefix>                 saves every shown window as
//                                        <prefix>-<title>.png: {"shots": [...]}
//                                        (the Qt node only)
//   pixels <title> <view> <r> <g> <b> <tolerance> [<top> <bottom>]
//                                        {"count", "area"}: the pixels of the
//                                        named view (of rows top to bottom of
//                                        its bounds, negative ones counted
//                                        from its bottom; -1 is the last) in
//                                        the first shown window
//                                        so titled that are within tolerance
//                                        of the colour (the Qt node only)
//   quit                                 closes the main window as its close box
//                                        does; {"quit": true} once the program ended
//
// The program's own standard-output traces go to the file named by the
// first argument (or to standard error).

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "NodeDisplay.h"
#include "app/Commands.h"
#include "app/LogWindow.h"
#include "app/Quaver.h"
#include "app/TransfersDesk.h"
#include "core/ClientCore.h"
#include "kits/app/Message.h"
#include "kits/interface/Button.h"
#include "kits/interface/Control.h"
#include "kits/interface/ListView.h"
#include "kits/interface/Menu.h"
#include "kits/interface/MenuBar.h"
#include "kits/interface/MenuItem.h"
#include "kits/interface/StatusBar.h"
#include "kits/interface/StringItem.h"
#include "kits/interface/StringView.h"
#include "kits/interface/TextControl.h"
#include "kits/interface/TextView.h"
#include "kits/interface/UserInput.h"
#include "kits/interface/View.h"
#include "kits/interface/Window.h"
#include "kits/kernel/OS.h"
#include "testing/TestNetwork.h"
#include "testing/TestSupport.h"
#include "transfer/TransferFeed.h"
#include "windows/common/MP3.h"
#include "windows/people/ChannelItem.h"
#include "windows/people/HotlistItem.h"
#include "windows/search/FindWindow.h"
#include "windows/transfer/DownloadView.h"
#include "windows/transfer/DownloadWindow.h"
#include "windows/transfer/TransferRowItem.h"

namespace {

using testing_support::JsonValue;
using testing_support::WaitFor;

std::string Quote(const std::string& text) {
    return JsonValue::Quote(text);
}

std::string Bool(bool value) {
    return value ? "true" : "false";
}

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    std::istringstream in(line);
    while (std::getline(in, word, '\t'))
        words.push_back(word);
    return words;
}

// The window a messenger names, locked; nullptr (and nothing locked) when
// it has gone. A window whose thread has not started yet is still being
// built and counts as not there.
BWindow* LockWindow(const BMessenger& messenger) {
    if (!messenger.LockTarget())
        return nullptr;
    BLooper* looper = nullptr;
    messenger.Target(&looper);
    if (looper == nullptr || looper->Thread() < 0) {
        if (looper != nullptr)
            looper->Unlock();
        return nullptr;
    }
    return static_cast<BWindow*>(looper);
}

class Node {
public:
    Node(Quaver* quaver, FILE* replies) : quaver(quaver), replies(replies) {}

    // Runs on the command thread until quit or the end of the input.
    void ReadCommands() {
        std::string line;
        while (std::getline(std::cin, line)) {
            const std::vector<std::string> words = SplitTabs(line);
            if (words.empty())
                continue;
            if (words[0] == "quit")
                break;
            Reply(Execute(words));
        }
        (void)quaver->MainWindowMessenger().SendMessage(B_QUIT_REQUESTED);
    }

    void Reply(const std::string& json) {
        std::lock_guard<std::mutex> hold(replyLock);
        std::fputs(json.c_str(), replies);
        std::fputc('\n', replies);
        std::fflush(replies);
    }

private:
    std::string Execute(const std::vector<std::string>& words) {
        const std::string& command = words[0];
        if (command == "connect")
            return Post(MSG_CONNECT);
        if (command == "disconnect")
            return Post(MSG_DISCONNECT);
        if (command == "show-find")
            return Post(MSG_SHOW_FIND);
        if (command == "log")
            return Log();
        if (command == "search" && words.size() >= 2)
            return Search(words[1], words.size() >= 3 ? words[2] : "",
                          words.size() >= 4 && words[3] == "enter");
        if (command == "results")
            return Results();
        if ((command == "get" || command == "fetch") && words.size() == 2)
            return Get(static_cast<int32>(std::strtol(words[1].c_str(), nullptr, 10)),
                       command == "fetch");
        if (command == "windows")
            return Windows();
        if (command == "running")
            return Running();
        if (command == "cancel" && words.size() == 2)
            return Cancel(words[1]);
        if (command == "type" && words.size() >= 3)
            return Type(words[1], words[2], words.size() >= 4 ? words[3] : "");
        if (command == "click" && words.size() == 3)
            return Click(words[1], words[2]);
        if (command == "pick" && words.size() == 3)
            return Pick(words[1], words[2]);
        if (command == "text" && words.size() == 3)
            return Text(words[1], words[2]);
        if (command == "rows" && words.size() == 3)
            return Rows(words[1], words[2]);
        if (command == "select" && words.size() == 4)
            return Select(words[1], words[2],
                          static_cast<int32>(std::strtol(words[3].c_str(), nullptr, 10)));
        if (command == "screenshots" && words.size() == 2)
            return Screenshots(words[1]);
        if (command == "pixels" && (words.size() == 7 || words.size() == 9))
            return Pixels(words);
        return "{\"error\": " + Quote("unknown command " + command) + "}";
    }

    std::string Post(uint32 what) {
        return "{\"ok\": " + Bool(quaver->MainWindowMessenger().SendMessage(what) == B_OK) + "}";
    }

    std::string Log() {
        std::string json = "{\"lines\": [";
        if (BWindow* locked = LockWindow(quaver->MainWindowMessenger())) {
            auto* log = dynamic_cast<BTextView*>(quaver->MainWindow()->FindView("Log Window"));
            const std::string text = log->Text();
            size_t start = 0;
            bool first = true;
            while (start < text.size()) {
                size_t end = text.find('\n', start);
                if (end == std::string::npos)
                    end = text.size();
                rgb_color color{};
                log->GetFontAndColor(static_cast<int32>(start), nullptr, &color);
                json += first ? "" : ", ";
                first = false;
                json += "{\"text\": " + Quote(text.substr(start, end - start)) + ", \"color\": [" +
                        std::to_string(color.red) + ", " + std::to_string(color.green) + ", " +
                        std::to_string(color.blue) + "]}";
                start = end + 1;
            }
            locked->Unlock();
        }
        return json + "]}";
    }

    // The search window's messenger, as the main window publishes it.
    BMessenger FindMessenger() {
        if (LockWindow(quaver->MainWindowMessenger()) == nullptr)
            return BMessenger();
        LogWindow* window = quaver->MainWindow();
        window->Unlock();
        return window->SearchWindow();
    }

    // The open search window, locked; nullptr when there is none.
    FindWindow* LockFindWindow() { return static_cast<FindWindow*>(LockWindow(FindMessenger())); }

    std::string Search(const std::string& artist, const std::string& song, bool enter) {
        FindWindow* window = nullptr;
        WaitFor([&] { return (window = LockFindWindow()) != nullptr; });
        if (window == nullptr)
            return "{\"ok\": false, \"error\": \"no search window\"}";
        BTextControl* artistField = window->artistField;
        BTextControl* songField = window->songField;
        BButton* findButton = window->findButton;
        window->Unlock();
        const bool ok = node_display::Type(artistField, artist) &&
                        node_display::Type(songField, song, enter) &&
                        (enter || node_display::Click(findButton));
        return "{\"ok\": " + Bool(ok) + "}";
    }

    std::string Results() {
        FindWindow* window = LockFindWindow();
        if (window == nullptr)
            return "{\"open\": false, \"rows\": []}";
        std::string json =
            "{\"open\": true, \"findEnabled\": " + Bool(window->findButton->IsEnabled()) +
            ", \"rows\": [";
        const int32 count = window->resultList->CountItems();
        for (int32 i = 0; i < count; ++i) {
            const auto* row = static_cast<const MP3*>(window->resultList->ItemAt(i));
            json += i == 0 ? "" : ", ";
            json += "{\"line\": " + Quote(row->GetMessage()) +
                    ", \"details\": " + Quote(row->GetDetails()) +
                    ", \"nick\": " + Quote(row->nick) + ", \"size\": " + Quote(row->size) + "}";
        }
        window->Unlock();
        return json + "]}";
    }

    // Selects the row and presses Get, or double-clicks the row when twice.
    std::string Get(int32 index, bool twice) {
        FindWindow* window = LockFindWindow();
        if (window == nullptr)
            return "{\"ok\": false, \"error\": \"no search window\"}";
        BListView* list = window->resultList;
        BButton* getButton = window->getButton;
        window->Unlock();
        // Both go through the window's queue, so Get sees the selection.
        const bool ok =
            node_display::ClickRow(list, index, twice) && (twice || node_display::Click(getButton));
        return "{\"ok\": " + Bool(ok) + "}";
    }

    std::string Windows() {
        std::string json = "{\"windows\": [";
        bool first = true;
        for (const BMessenger& messenger : node_display::Windows()) {
            BWindow* window = LockWindow(messenger);
            if (window == nullptr)
                continue;
            json += first ? "" : ", ";
            first = false;
            json += "{\"title\": " + Quote(window->Title()) +
                    ", \"hidden\": " + Bool(window->IsHidden()) + ", \"rows\": [";
            if (auto* transfers = dynamic_cast<DownloadWindow*>(window)) {
                const int32 count = transfers->Container()->CountChildren();
                for (int32 i = 0; i < count; ++i) {
                    auto* row = dynamic_cast<DownloadView*>(transfers->Container()->ChildAt(i));
                    if (row == nullptr)
                        continue;
                    json += i == 0 ? "" : ", ";
                    json += "{\"label\": " + Quote(row->StatusBar()->Label()) +
                            ", \"value\": " + std::to_string(row->StatusBar()->CurrentValue()) +
                            ", \"max\": " + std::to_string(row->StatusBar()->MaxValue()) +
                            ", \"figures\": " + Quote(row->Figures().c_str()) +
                            ", \"finished\": " + Bool(row->IsFinished()) + "}";
                }
            }
            json += "]}";
            window->Unlock();
        }
        return json + "]}";
    }

    std::string Running() {
        int32 downloads = -1;
        int32 uploads = -1;
        if (BWindow* locked = LockWindow(quaver->MainWindowMessenger())) {
            LogWindow* window = quaver->MainWindow();
            if (const auto* feed = dynamic_cast<const TransferFeed*>(&window->Transfers().Feed())) {
                downloads = feed->Running(TransferDirection::Down);
                uploads = std::max(window->Client().GetUploads().RunningUploads(),
                                   feed->Running(TransferDirection::Up));
            }
            locked->Unlock();
        }
        return "{\"downloads\": " + std::to_string(downloads) +
               ", \"uploads\": " + std::to_string(uploads) + "}";
    }

    std::string Cancel(const std::string& title) {
        for (const BMessenger& messenger : node_display::Windows()) {
            BWindow* window = LockWindow(messenger);
            if (window == nullptr)
                continue;
            auto* transfers = dynamic_cast<DownloadWindow*>(window);
            BButton* cancel = nullptr;
            // The first row still running: an ended one waits for its window to close.
            for (int32 i = 0; transfers != nullptr && title == window->Title() &&
                              cancel == nullptr && i < transfers->Container()->CountChildren();
                 ++i) {
                auto* row = dynamic_cast<DownloadView*>(transfers->Container()->ChildAt(i));
                if (row != nullptr && !row->IsFinished())
                    cancel = dynamic_cast<BButton*>(row->FindView("cmdCancel"));
            }
            window->Unlock();
            if (cancel != nullptr)
                return "{\"ok\": " + Bool(node_display::Click(cancel)) + "}";
        }
        return "{\"ok\": false, \"error\": \"no such transfer window\"}";
    }

    // The view named name in the first window titled title, as T; nullptr
    // when there is none. No lock is held on return.
    template <typename T> T* FindControl(const std::string& title, const std::string& name) {
        for (const BMessenger& messenger : node_display::Windows()) {
            BWindow* window = LockWindow(messenger);
            if (window == nullptr)
                continue;
            T* control = title == window->Title() ? dynamic_cast<T*>(window->FindView(name.c_str()))
                                                  : nullptr;
            window->Unlock();
            if (control != nullptr)
                return control;
        }
        return nullptr;
    }

    std::string Type(const std::string& title, const std::string& field, const std::string& text) {
        BTextControl* control = nullptr;
        WaitFor([&] { return (control = FindControl<BTextControl>(title, field)) != nullptr; });
        const bool ok = control != nullptr && node_display::Type(control, text);
        return "{\"ok\": " + Bool(ok) + "}";
    }

    std::string Click(const std::string& title, const std::string& name) {
        BControl* control = nullptr;
        WaitFor([&] { return (control = FindControl<BControl>(title, name)) != nullptr; });
        const bool ok = control != nullptr && node_display::Click(control);
        return "{\"ok\": " + Bool(ok) + "}";
    }

    std::string Pick(const std::string& menu, const std::string& label) {
        BMenuBar* bar = nullptr;
        if (BWindow* locked = LockWindow(quaver->MainWindowMessenger())) {
            bar = quaver->MainWindow()->MenuBar();
            locked->Unlock();
        }
        const bool ok = bar != nullptr && node_display::Pick(bar, menu, label);
        return "{\"ok\": " + Bool(ok) + "}";
    }

    // Runs read on the view named name in the first window titled title
    // that has one, with the window locked; false when there is none.
    template <typename Read>
    bool WithView(const std::string& title, const std::string& name, Read read) {
        for (const BMessenger& messenger : node_display::Windows()) {
            BWindow* window = LockWindow(messenger);
            if (window == nullptr)
                continue;
            BView* view = title == window->Title() ? window->FindView(name.c_str()) : nullptr;
            if (view != nullptr)
                read(view);
            window->Unlock();
            if (view != nullptr)
                return true;
        }
        return false;
    }

    std::string Text(const std::string& title, const std::string& name) {
        std::string text;
        const bool found = WithView(title, name, [&](BView* view) {
            if (auto* textView = dynamic_cast<BTextView*>(view))
                text = textView->Text();
            else if (auto* stringView = dynamic_cast<BStringView*>(view))
                text = stringView->Text();
            else if (auto* field = dynamic_cast<BTextControl*>(view))
                text = field->Text();
        });
        return "{\"found\": " + Bool(found) + ", \"text\": " + Quote(text) + "}";
    }

    std::string Rows(const std::string& title, const std::string& name) {
        std::vector<std::string> rows;
        const bool found = WithView(title, name, [&](BView* view) {
            auto* list = dynamic_cast<BListView*>(view);
            for (int32 i = 0; list != nullptr && i < list->CountItems(); ++i) {
                BListItem* item = list->ItemAt(i);
                if (auto* result = dynamic_cast<MP3*>(item))
                    rows.push_back(result->details);
                else if (auto* hot = dynamic_cast<HotlistItem*>(item))
                    rows.push_back(hot->entry.nick + (hot->entry.online ? " online" : " offline"));
                else if (auto* channel = dynamic_cast<ChannelItem*>(item))
                    rows.push_back(channel->channel);
                else if (auto* text = dynamic_cast<BStringItem*>(item))
                    rows.push_back(text->Text());
                else if (auto* transfer = dynamic_cast<TransferRowItem*>(item))
                    rows.push_back(transfer->CellText(kTransferUserColumn) + " | " +
                                   transfer->CellText(kTransferStateColumn) + " | " +
                                   transfer->ToolTip());
            }
        });
        std::string json = "{\"found\": " + Bool(found) + ", \"rows\": [";
        for (size_t i = 0; i < rows.size(); ++i)
            json += (i == 0 ? "" : ", ") + Quote(rows[i]);
        return json + "]}";
    }

    std::string Select(const std::string& title, const std::string& name, int32 row) {
        BListView* list = nullptr;
        WaitFor([&] {
            return WithView(title, name,
                            [&](BView* view) { list = dynamic_cast<BListView*>(view); }) &&
                   list != nullptr;
        });
        const bool ok = list != nullptr && node_display::ClickRow(list, row);
        return "{\"ok\": " + Bool(ok) + "}";
    }

    std::string Screenshots(const std::string& prefix) {
        std::string json = "{\"shots\": [";
        bool first = true;
        for (const BMessenger& messenger : node_display::Windows()) {
            BWindow* window = LockWindow(messenger);
            if (window == nullptr)
                continue;
            const bool hidden = window->IsHidden();
            const std::string title = window->Title();
            window->Unlock();
            if (hidden)
                continue;
            std::string name;
            for (const char c : title)
                name += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
            std::string path = prefix + "-" + name + ".png";
            for (int n = 2; std::find(saved.begin(), saved.end(), path) != saved.end(); ++n)
                path = prefix + "-" + name + "-" + std::to_string(n) + ".png";
            saved.push_back(path);
            const bool ok = node_display::SaveScreenshot(window, path);
            json += first ? "" : ", ";
            first = false;
            json += "{\"title\": " + Quote(title) + ", \"path\": " + Quote(path) +
                    ", \"ok\": " + Bool(ok) + "}";
        }
        return json + "]}";
    }

    std::string Pixels(const std::vector<std::string>& words) {
        auto number = [&](size_t i) {
            return static_cast<int>(std::strtol(words[i].c_str(), nullptr, 10));
        };
        const rgb_color color =
            make_color(static_cast<uint8>(number(3)), static_cast<uint8>(number(4)),
                       static_cast<uint8>(number(5)));
        for (const BMessenger& messenger : node_display::Windows()) {
            BWindow* window = LockWindow(messenger);
            if (window == nullptr)
                continue;
            BView* view = !window->IsHidden() && words[1] == window->Title()
                              ? window->FindView(words[2].c_str())
                              : nullptr;
            BRect area;
            if (view != nullptr) {
                BRect bounds = view->Bounds();
                if (words.size() == 9) {
                    // A negative row counts from the bottom.
                    const auto row = [&](int n) {
                        return n < 0 ? bounds.bottom + 1 + static_cast<float>(n)
                                     : bounds.top + static_cast<float>(n);
                    };
                    const float top = row(number(7));
                    bounds.bottom = row(number(8));
                    bounds.top = top;
                }
                area = view->ConvertToWindow(bounds);
            }
            window->Unlock();
            if (view == nullptr)
                continue;
            const int count = node_display::CountPixels(window, area, color, number(6));
            const long size =
                static_cast<long>(area.Width() + 1) * static_cast<long>(area.Height() + 1);
            return "{\"count\": " + std::to_string(count) + ", \"area\": " + std::to_string(size) +
                   "}";
        }
        return "{\"count\": -1, \"error\": \"no such view\"}";
    }

    Quaver* quaver;
    FILE* replies;
    std::vector<std::string> saved;
    std::mutex replyLock;
};

} // namespace

int main(int argc, char** argv) {
    // Replies keep the real standard output; the program's traces go elsewhere.
    FILE* replies = fdopen(::dup(STDOUT_FILENO), "w");
    const int traces = argc > 1 ? ::open(argv[1], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)
                                : ::dup(STDERR_FILENO);
    if (replies == nullptr || traces < 0 || ::dup2(traces, STDOUT_FILENO) < 0)
        return 2;
    ::close(traces);

    // As main() does.
    node_display::Prepare();
    Quaver* quaver = new Quaver();
    const thread_id mainWindowThread = quaver->MainWindow()->Thread();
    Node node(quaver, replies);
    node.Reply("{\"ready\": true}");
    std::thread commands([&node] { node.ReadCommands(); });
    quaver->Run();
    status_t ignored = B_OK;
    (void)wait_for_thread(mainWindowThread, &ignored);
    commands.join();
    delete quaver;
    std::fflush(stdout);
    node.Reply("{\"quit\": true}");
    return 0;
}
