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

class NewDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = new LogWindow(BRect(50, 50, 550, 400), "Quaver", B_TITLED_WINDOW_LOOK,
                               B_NORMAL_WINDOW_FEEL, 0, B_CURRENT_WORKSPACE);
        window->prefs->SetUser("alice");
        window->prefs->SetDownloadPath(downloads.Path().c_str());
    }
    void TearDown() override {
        EXPECT_TRUE(WaitFor([&] { return window->core->GetDownloads().Running() == 0; }));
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
    window->core->GetDownloads().Request(
        testing_support::ResultLine("bob", "C:\\Music\\Song.mp3", 1000));
    window->core->GetDownloads().NewDownload("bob 16777343 0 \"C:\\Music\\Song.mp3\" x 3", 0);
    EXPECT_NE(Log().find("Asking Remote client for file"), std::string::npos);
    EXPECT_EQ(window->core->GetDownloads().Running(), 0);
    EXPECT_EQ(window->core->GetDownloads().Holding(), 0) << "the push is out of the queue's hands";

    window->core->GetSession().ServerOutbox().Hold();
    window->core->GetSession().ServerOutbox().Open();
    for (const auto& [type, text] : {std::pair{MT_DOWNLOAD_REQUEST, "bob \"C:\\Music\\Song.mp3\""},
                                     std::pair{MT_PUSH_REQUEST, "bob \"C:\\Music\\Song.mp3\""}}) {
        const auto message = window->core->GetSession().ServerOutbox().WaitForMessage();
        ASSERT_TRUE(message);
        EXPECT_EQ(message->type, type);
        EXPECT_EQ(message->text, text);
        window->core->GetSession().ServerOutbox().Sent();
    }
    EXPECT_TRUE(window->core->GetUploads().PushPermits().Take("bob", "C:\\Music\\Song.mp3"))
        << "the push is expected";
    window->core->GetSession().ServerOutbox().Close();
}

} // namespace
