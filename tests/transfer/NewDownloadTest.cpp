#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <gtest/gtest.h>

#include "app/LogWindow.h"
#include "core/ClientCore.h"
#include "kits/interface/TextView.h"
#include "server/MessageTypes.h"
#include "settings/Preferences.h"
#include "testing/TestSupport.h"
#include "transfer/HolderPeer.h"

namespace {

using testing_support::HolderPeer;
using testing_support::TempDir;
using testing_support::WaitFor;

// A heap copy of text, as the dispatcher hands a 204 payload over.
char* Payload(const std::string& text) {
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

class NewDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = new LogWindow(BRect(50, 50, 550, 400), "Quaver", B_TITLED_WINDOW_LOOK,
                               B_NORMAL_WINDOW_FEEL, 0, B_CURRENT_WORKSPACE);
        window->prefs->SetUser("alice");
        window->prefs->SetDownloadPath(downloads.Path().c_str());
    }
    void TearDown() override {
        EXPECT_TRUE(WaitFor([&] { return window->core->downloadCount.load() == 0; }));
        window->Lock();
        window->Quit();
    }
    std::string Log() {
        window->Lock();
        std::string text = window->logView->Text();
        window->Unlock();
        return text;
    }
    std::string Contents(const std::string& leaf) {
        std::ifstream in(downloads / leaf, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    TempDir downloads;
    LogWindow* window = nullptr;
};

TEST_F(NewDownloadTest, HolderWithoutPortIsAskedToPush) {
    window->core->RequestDownload(testing_support::ResultLine("bob", "C:\\Music\\Song.mp3", 1000));
    window->core->NewDownload(Payload("bob 16777343 0 \"C:\\Music\\Song.mp3\" x 3"), 0);
    EXPECT_NE(Log().find("Asking Remote client for file"), std::string::npos);
    EXPECT_EQ(window->core->downloadCount.load(), 0);
    EXPECT_EQ(window->core->downloadQueue.Holding(), 0) << "the push is out of the queue's hands";

    window->core->outbox.Hold();
    window->core->outbox.Open();
    for (const auto& [type, text] : {std::pair{MT_DOWNLOAD_REQUEST, "bob \"C:\\Music\\Song.mp3\""},
                                     std::pair{MT_PUSH_REQUEST, "bob \"C:\\Music\\Song.mp3\""}}) {
        const auto message = window->core->outbox.WaitForMessage();
        ASSERT_TRUE(message);
        EXPECT_EQ(message->type, type);
        EXPECT_EQ(message->text, text);
        window->core->outbox.Sent();
    }
    EXPECT_TRUE(window->core->pushPermits.Take("bob", "C:\\Music\\Song.mp3"))
        << "the push is expected";
    window->core->outbox.Close();
}

} // namespace
