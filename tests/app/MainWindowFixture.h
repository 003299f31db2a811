#pragma once

// A main window on a temporary settings directory, with helpers to read its
// log and a small index server on 127.0.0.1 that the test scripts.

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Commands.h"
#include "app/LogWindow.h"
#include "core/ClientCore.h"
#include "kits/app/Application.h"
#include "kits/app/Message.h"
#include "kits/app/Messenger.h"
#include "kits/interface/TextView.h"
#include "kits/net/NetAddress.h"
#include "kits/net/NetEndpoint.h"
#include "testing/LooperQueue.h"
#include "testing/ScriptedServer.h"
#include "testing/TestSupport.h"

namespace app_testing {

using testing_support::TempDir;
using testing_support::WaitFor;

constexpr rgb_color kBlue = {0, 0, 255, 0};
constexpr rgb_color kRed = {255, 0, 0, 0};
constexpr rgb_color kGreen = {0, 255, 0, 0};

struct LogLine {
    std::string text;
    rgb_color color;
};

using testing_support::Frame;
using testing_support::ScriptedServer;

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", settingsHome.Path().c_str(), 1);
        app = std::make_unique<BApplication>("application/x-vnd.Fernhill-Quaver");
    }

    void TearDown() override {
        if (window != nullptr)
            CloseWindow();
        app.reset();
    }

    // Writes the settings file: the index server, a user and data port.
    void WriteSettings(const std::string& index, const std::string& port = "0",
                       const std::string& user = "tester") {
        std::ofstream file(settingsHome / "Quaver.prefs", std::ios::binary);
        file << "USER=" << user << "\nPASSWORD=secret\nPORT=" << port
             << "\nCONNECTION=4\nEMAIL=tester@example.org\nSHAREDIR=\nDLPATH="
             << (settingsHome / "downloads") << "\nINDEX=" << index << "\n.";
    }

    LogWindow* OpenWindow() {
        window = new LogWindow(BRect(100, 100, 600, 400), "Quaver", B_DOCUMENT_WINDOW_LOOK,
                               B_NORMAL_WINDOW_FEEL, 0, B_CURRENT_WORKSPACE);
        messenger = BMessenger(window);
        window->Show();
        return window;
    }

    // Closes the window as its close box does and waits until it is gone.
    void CloseWindow() {
        const thread_id thread = window->Thread();
        messenger.SendMessage(B_QUIT_REQUESTED);
        status_t ignored;
        wait_for_thread(thread, &ignored);
        window = nullptr;
    }

    void Post(uint32 what) { ASSERT_EQ(messenger.SendMessage(what), B_OK); }

    // Chooses Find: the search window's messenger once it has opened;
    // invalid when it did not.
    BMessenger ShowSearchWindow() {
        Post(MSG_SHOW_FIND);
        BMessenger search;
        (void)WaitFor([&] {
            search = window->SearchWindow();
            return search.IsValid();
        });
        return search;
    }

    // Waits until the window thread has handled every message posted to it
    // before: a probe's message queues behind them. Server texts do not pass
    // through that queue, so a line in the log does not show this.
    bool WaitForWindowQueue() { return testing_support::WaitForLooperQueue(messenger); }

    // Window locked: the log's view, found by its name.
    BTextView* LogView() { return dynamic_cast<BTextView*>(window->FindView("Log Window")); }

    std::vector<LogLine> Lines() {
        std::vector<LogLine> lines;
        if (!messenger.LockTarget())
            return lines;
        BTextView* logView = LogView();
        if (logView == nullptr) {
            window->Unlock();
            return lines;
        }
        const std::string text = logView->Text();
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            rgb_color color{};
            logView->GetFontAndColor(static_cast<int32>(start), nullptr, &color);
            lines.push_back({text.substr(start, end - start), color});
            start = end + 1;
        }
        window->Unlock();
        return lines;
    }

    std::vector<std::string> Texts() {
        std::vector<std::string> texts;
        for (const LogLine& line : Lines())
            texts.push_back(line.text);
        return texts;
    }

    // The lines after the start-up notice and its empty line.
    std::vector<std::string> TextsAfterNotice() {
        std::vector<std::string> texts = Texts();
        texts.erase(texts.begin(), texts.begin() + std::min<std::ptrdiff_t>(6, std::ssize(texts)));
        return texts;
    }

    bool HasLine(const std::string& text) {
        for (const LogLine& line : Lines()) {
            if (line.text == text)
                return true;
        }
        return false;
    }

    bool WaitForLine(const std::string& text) {
        return WaitFor([&] { return HasLine(text); });
    }

    std::optional<LogLine> FindLine(const std::string& text) {
        for (const LogLine& line : Lines()) {
            if (line.text == text)
                return line;
        }
        return std::nullopt;
    }

    TempDir settingsHome;
    std::unique_ptr<BApplication> app;
    LogWindow* window = nullptr;
    BMessenger messenger;
};

} // namespace app_testing
