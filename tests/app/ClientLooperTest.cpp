// The client's commands run on its own looper: the main window hands them
// on and goes on answering while the client waits for its threads.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MainWindowFixture.h"
#include "app/ClientLooper.h"
#include "app/Commands.h"
#include "kits/app/Looper.h"
#include "kits/interface/Button.h"
#include "kits/interface/Menu.h"
#include "kits/interface/MenuBar.h"
#include "kits/interface/MenuItem.h"
#include "kits/interface/TextControl.h"
#include "kits/interface/UserInput.h"
#include "server/ConnectionObserver.h"
#include "windows/settings/PrefsWindow.h"

namespace app_testing {
namespace {

// Which looper's thread told each change of the connection's phase ("" for
// a thread that is no looper's).
class PhaseThreads : public ConnectionObserver {
public:
    struct Told {
        ConnectionPhase phase;
        std::string looper;
    };

    void ConnectionChanged(bool /*online*/) override {}
    void ConnectionStatusChanged(const ConnectionStatus& status) override {
        const BLooper* looper = BLooper::LooperForThread(find_thread(nullptr));
        std::lock_guard<std::mutex> hold(lock);
        told.push_back({status.phase, looper != nullptr ? looper->Name() : ""});
    }

    // The loopers that told phase, in order.
    std::vector<std::string> LoopersThatTold(ConnectionPhase phase) {
        std::lock_guard<std::mutex> hold(lock);
        std::vector<std::string> loopers;
        for (const Told& one : told) {
            if (one.phase == phase)
                loopers.push_back(one.looper);
        }
        return loopers;
    }

private:
    std::mutex lock;
    std::vector<Told> told;
};

// Stands for a thread slow to end: the incoming thread, told that its
// connection ended, stays here until the test lets it go.
class HeldAtTheEnd : public ConnectionObserver {
public:
    void ConnectionChanged(bool online) override {
        if (online)
            return;
        std::unique_lock<std::mutex> hold(lock);
        held = true;
        changed.wait(hold, [this] { return released; });
    }

    bool Held() {
        std::lock_guard<std::mutex> hold(lock);
        return held;
    }
    void Release() {
        {
            std::lock_guard<std::mutex> hold(lock);
            released = true;
        }
        changed.notify_all();
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    bool held = false;
    bool released = false;
};

class ClientLooperTest : public MainWindowTest {
protected:
    void TearDown() override {
        // Whatever a failed assertion left behind: nothing stays held, and
        // the observers go before the session.
        held.Release();
        if (window != nullptr) {
            window->Client().GetSession().RemoveConnectionObserver(&phases);
            window->Client().GetSession().RemoveConnectionObserver(&held);
        }
        MainWindowTest::TearDown();
    }

    void Observe(ConnectionObserver& observer) {
        window->Client().GetSession().AddConnectionObserver(&observer);
    }

    template <typename T> T* FindIn(BWindow* form, const char* name) {
        if (!form->Lock())
            return nullptr;
        T* view = dynamic_cast<T*>(form->FindView(name));
        form->Unlock();
        return view;
    }

    ScriptedServer server;
    PhaseThreads phases;
    HeldAtTheEnd held;
};

TEST_F(ClientLooperTest, TheServerMenusCommandsRunOnTheClientsLooper) {
    WriteSettings(server.Address());
    OpenWindow();
    Observe(phases);
    Post(MSG_CONNECT);
    ASSERT_TRUE(server.Accept());
    ASSERT_TRUE(
        WaitFor([&] { return !phases.LoopersThatTold(ConnectionPhase::Connecting).empty(); }));
    Post(MSG_DISCONNECT);
    ASSERT_TRUE(WaitForLine("Disconnected"));
    ASSERT_TRUE(WaitFor([&] { return !phases.LoopersThatTold(ConnectionPhase::Offline).empty(); }));
    const std::vector<std::string> client{ClientLooper::kThreadName};
    EXPECT_EQ(phases.LoopersThatTold(ConnectionPhase::Connecting), client);
    EXPECT_EQ(phases.LoopersThatTold(ConnectionPhase::Offline), client);
}

// Disconnect waits for the incoming thread, which here is slow to end: the
// main window answers all the while, and the line comes once it has ended.
TEST_F(ClientLooperTest, TheMainWindowAnswersWhileADisconnectWaitsForAThreadSlowToEnd) {
    WriteSettings(server.Address());
    OpenWindow();
    Post(MSG_CONNECT);
    ASSERT_TRUE(server.Accept());
    const std::optional<Frame> login = server.Read();
    ASSERT_TRUE(login.has_value());
    Observe(held);
    Post(MSG_DISCONNECT);
    ASSERT_TRUE(WaitFor([&] { return held.Held(); }));
    EXPECT_TRUE(WaitForWindowQueue());
    EXPECT_FALSE(HasLine("Disconnected"));
    held.Release();
    EXPECT_TRUE(WaitForLine("Disconnected"));
}

// The first start's registration form, saved: the new user's check of the
// name goes out from the client's looper, the main window's Connect To
// following the saved server list.
TEST_F(ClientLooperTest, ASavedRegistrationFormReachesTheClientOnItsLooper) {
    OpenWindow();
    Observe(phases);
    BMessenger form;
    ASSERT_TRUE(WaitFor([&] {
        form = window->FirstRegistration();
        return form.IsValid();
    }));
    BLooper* looper = nullptr;
    ASSERT_TRUE(form.LockTarget());
    form.Target(&looper);
    auto* prefsWindow = static_cast<PrefsWindow*>(looper);
    looper->Unlock();
    const struct {
        const char* field;
        std::string text;
    } typed[] = {
        {"txtUsername", "newbie"},          {"txtPort", "0"},
        {"txtEmail", "newbie@example.org"}, {"txtIndex", server.Address()},
        {"txtServerName", "Test net"},
    };
    for (const auto& t : typed) {
        auto* field = FindIn<BTextControl>(prefsWindow, t.field);
        ASSERT_NE(field, nullptr) << t.field;
        ASSERT_EQ(kits::SimulateTyping(field, t.text.c_str()), B_OK) << t.field;
    }
    auto* save = FindIn<BButton>(prefsWindow, "cmdSave");
    ASSERT_NE(save, nullptr);
    ASSERT_EQ(kits::SimulateClick(save), B_OK);

    ASSERT_TRUE(server.Accept());
    const std::optional<Frame> check = server.Read();
    ASSERT_TRUE(check.has_value());
    EXPECT_EQ(check->type, 7);
    EXPECT_EQ(check->payload, "newbie");
    EXPECT_EQ(phases.LoopersThatTold(ConnectionPhase::Connecting),
              std::vector<std::string>{ClientLooper::kThreadName});
    EXPECT_TRUE(WaitFor([&] {
        if (!messenger.LockTarget())
            return false;
        const bool listed =
            window->MenuBar()->FindItem("Connect To")->Submenu()->FindItem("Test net") != nullptr;
        window->Unlock();
        return listed;
    }));
}

} // namespace
} // namespace app_testing
