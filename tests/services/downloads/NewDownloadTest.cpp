#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <gtest/gtest.h>

#include "server/MessageTypes.h"
#include "services/session/Session.h"
#include "settings/Preferences.h"
#include "testing/DownloadServices.h"
#include "testing/LogRecorder.h"
#include "testing/TestSupport.h"
#include "transfer/HolderPeer.h"

namespace {

using testing_support::HolderPeer;
using testing_support::TempDir;
using testing_support::WaitFor;

class NewDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        prefs.SetUser("alice");
        prefs.SetDownloadPath(downloads.Path().c_str());
    }
    void TearDown() override {
        EXPECT_TRUE(WaitFor([&] { return services.downloads.Running() == 0; }));
        services.Stop();
    }
    std::string Log() { return log.Text(); }
    std::string Contents(const std::string& leaf) {
        std::ifstream in(downloads / leaf, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    TempDir downloads;
    Preferences prefs{nullptr};
    testing_support::LogRecorder log;
    Session session{prefs, log, nullptr, nullptr};
    testing_support::DownloadServices services{session, prefs, log};
};

TEST_F(NewDownloadTest, HolderWithoutPortIsAskedToPush) {
    services.downloads.Request(testing_support::ResultLine("bob", "C:\\Music\\Song.mp3", 1000));
    services.downloads.NewDownload("bob 16777343 0 \"C:\\Music\\Song.mp3\" x 3", 0);
    EXPECT_NE(Log().find("Asking Remote client for file"), std::string::npos);
    EXPECT_EQ(services.downloads.Running(), 0);
    EXPECT_EQ(services.downloads.Holding(), 0) << "the push is out of the queue's hands";

    session.ServerOutbox().Hold();
    session.ServerOutbox().Open();
    for (const auto& [type, text] : {std::pair{MT_DOWNLOAD_REQUEST, "bob \"C:\\Music\\Song.mp3\""},
                                     std::pair{MT_PUSH_REQUEST, "bob \"C:\\Music\\Song.mp3\""}}) {
        const auto message = session.ServerOutbox().WaitForMessage();
        ASSERT_TRUE(message);
        EXPECT_EQ(message->type, type);
        EXPECT_EQ(message->text, text);
        session.ServerOutbox().Sent();
    }
    EXPECT_TRUE(services.uploads.PushPermits().Take("bob", "C:\\Music\\Song.mp3"))
        << "the push is expected";
    session.ServerOutbox().Close();
}

} // namespace
