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

std::string Acknowledgement(unsigned short port, const std::string& name) {
    return "bob " + std::to_string(testing_support::kLoopbackNumber) + " " + std::to_string(port) +
           " \"" + name + "\" 0123456789abcdef0123456789abcdef 3";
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
    window->core->NewDownload(Payload("bob 16777343 0 \"C:\\Music\\Song.mp3\" x 3"), 0);
    EXPECT_NE(Log().find("Asking Remote client for file"), std::string::npos);
    EXPECT_EQ(window->core->downloadCount.load(), 0);

    window->core->outbox.Hold();
    window->core->outbox.Open();
    const auto message = window->core->outbox.WaitForMessage();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->type, MT_PUSH_REQUEST);
    EXPECT_EQ(message->text, "bob \"C:\\Music\\Song.mp3\"");
    window->core->outbox.Sent();
    EXPECT_TRUE(window->core->pushPermits.Take("bob", "C:\\Music\\Song.mp3"))
        << "the push is expected";
    window->core->outbox.Close();
}

TEST_F(NewDownloadTest, TwoRunAtOnceAndAFinishedOneFreesItsPlace) {
    const std::string part(10, 'x');
    HolderPeer first("1", "1000" + part, HolderPeer::End::WaitForClose);
    HolderPeer second("1", "1000" + part, HolderPeer::End::WaitForClose);
    HolderPeer third("1", "1000" + part);
    window->core->NewDownload(Payload(Acknowledgement(first.Port(), "C:\\Music\\One.mp3")), 0);
    window->core->NewDownload(Payload(Acknowledgement(second.Port(), "C:\\Music\\Two.mp3")), 0);
    EXPECT_EQ(window->core->downloadCount.load(), 2);
    window->core->NewDownload(Payload(Acknowledgement(third.Port(), "C:\\Music\\Three.mp3")), 0);
    EXPECT_NE(Log().find("Maximum Downloads Exceeded"), std::string::npos);

    ASSERT_TRUE(WaitFor([&] { return first.Replied() && second.Replied(); }));
    first.Hangup();
    ASSERT_TRUE(WaitFor([&] { return window->core->downloadCount.load() == 1; }));
    window->core->NewDownload(Payload(Acknowledgement(third.Port(), "C:\\Music\\Three.mp3")), 0);
    EXPECT_TRUE(WaitFor([&] { return third.Done(); }));
    second.Hangup();
    ASSERT_TRUE(WaitFor([&] { return window->core->downloadCount.load() == 0; }));

    EXPECT_EQ(Contents("One.mp3"), part) << "a download cut short keeps what it received";
    EXPECT_EQ(Contents("Two.mp3"), part);
    EXPECT_EQ(Contents("Three.mp3"), part);
}

} // namespace
