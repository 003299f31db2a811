#include <atomic>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "kits/app/Message.h"
#include "kits/app/Messenger.h"
#include "kits/interface/MenuBar.h"
#include "kits/interface/MenuField.h"
#include "kits/interface/MenuItem.h"
#include "kits/interface/PopUpMenu.h"
#include "kits/interface/UserInput.h"
#include "kits/interface/Window.h"
#include "testing/TestSupport.h"

using testing_support::WaitFor;

namespace {

class MenuWindow : public BWindow {
public:
    MenuWindow()
        : BWindow(BRect(20, 30, 350, 380), "Preferences", B_TITLED_WINDOW_LOOK,
                  B_NORMAL_WINDOW_FEEL, B_NOT_RESIZABLE) {}
    void MessageReceived(BMessage* message) override {
        if (message->what == 'PWct' || message->what == 'QVct') {
            const char* code = nullptr;
            message->FindString("CONNECTION", &code);
            std::lock_guard<std::mutex> lock(mutex);
            lastCode = code != nullptr ? code : "";
            lastWhat = message->what;
            received++;
            return;
        }
        BWindow::MessageReceived(message);
    }
    std::mutex mutex;
    std::string lastCode;
    uint32 lastWhat = 0;
    std::atomic<int> received{0};
};

BMenuItem* SpeedItem(const char* label, const char* code) {
    auto* message = new BMessage('PWct');
    message->AddString("CONNECTION", code);
    return new BMenuItem(label, message);
}

TEST(Menus, PickingARadioItemMarksItRenamesTheFieldAndSendsItsMessage) {
    auto* window = new MenuWindow();
    auto* menu = new BPopUpMenu("unknown");
    menu->AddItem(SpeedItem("Unknown", "0"));
    menu->AddItem(SpeedItem("DSL", "8"));
    menu->AddItem(SpeedItem("T3 or greater", "10"));
    auto* field =
        new BMenuField(BRect(10, 210, 300, 235), "TOVTranslation", "Connction Speed:  ", menu);
    window->AddChild(field);
    window->Show();
    BMessenger messenger(window);

    window->Lock();
    EXPECT_STREQ(field->MenuItem()->Label(), "unknown");
    EXPECT_EQ(menu->FindMarked(), nullptr);
    window->Unlock();

    ASSERT_EQ(kits::SimulatePick(menu->ItemAt(2)), B_OK);
    ASSERT_EQ(kits::SimulatePick(menu->ItemAt(1)), B_OK);
    ASSERT_TRUE(WaitFor([&] { return window->received.load() == 2; }));
    {
        std::lock_guard<std::mutex> lock(window->mutex);
        EXPECT_EQ(window->lastCode, "8");
    }
    window->Lock();
    EXPECT_STREQ(field->MenuItem()->Label(), "DSL");
    EXPECT_EQ(menu->FindMarked(), menu->ItemAt(1));
    EXPECT_FALSE(menu->ItemAt(2)->IsMarked());
    window->Quit();
    ASSERT_TRUE(WaitFor([&] { return !messenger.IsValid(); }));
}

TEST(Menus, MenuBarItemsPostToTheirWindowWithShortcutsKept) {
    auto* window = new MenuWindow();
    auto* bar = new BMenuBar(BRect(0, 0, 329, 19), "Quaver Menu");
    auto* server = new BMenu("Server");
    auto* connect = new BMenuItem("Connect", new BMessage('QVct'), 'S');
    server->AddItem(connect);
    bar->AddItem(server);
    window->AddChild(bar);
    window->Show();
    BMessenger messenger(window);

    uint32 modifiers = 1;
    EXPECT_EQ(connect->Shortcut(&modifiers), 'S');
    EXPECT_EQ(modifiers, 0u);
    EXPECT_EQ(connect->Window(), window);
    EXPECT_EQ(bar->Frame().Height(), 19);
    ASSERT_EQ(kits::SimulatePick(connect), B_OK);
    ASSERT_TRUE(WaitFor([&] { return window->received.load() == 1; }));
    {
        std::lock_guard<std::mutex> lock(window->mutex);
        EXPECT_EQ(window->lastWhat, static_cast<uint32>('QVct'));
    }
    window->Lock();
    EXPECT_FALSE(connect->IsMarked());
    window->Quit();
    ASSERT_TRUE(WaitFor([&] { return !messenger.IsValid(); }));
}

// A window that sets its items' states again and again as they already are
// (the main window does so every second) has nothing new to draw.
TEST(Menus, SettingAnItemAsItAlreadyIsLeavesTheWindowUnchanged) {
    auto* window = new MenuWindow();
    auto* bar = new BMenuBar(BRect(0, 0, 329, 19), "Quaver Menu");
    auto* server = new BMenu("Server");
    auto* connect = new BMenuItem("Connect", new BMessage('QVct'));
    server->AddItem(connect);
    bar->AddItem(server);
    window->AddChild(bar);
    window->Lock();
    const uint64 before = window->ChangeCount();
    connect->SetEnabled(true);
    connect->SetMarked(false);
    EXPECT_EQ(window->ChangeCount(), before);
    connect->SetEnabled(false);
    EXPECT_GT(window->ChangeCount(), before);
    EXPECT_FALSE(connect->IsEnabled());
    window->Quit();
}

} // namespace
