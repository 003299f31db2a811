#include <cstdlib>

#include <gtest/gtest.h>

#include "app/Commands.h"
#include "app/LogWindow.h"
#include "app/Quaver.h"
#include "core/ClientCore.h"
#include "kits/app/Message.h"
#include "testing/TestSupport.h"

namespace {

using testing_support::TempDir;

class QuaverTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("XDG_CONFIG_HOME", settingsHome.Path().c_str(), 1); }
    TempDir settingsHome;
};

TEST_F(QuaverTest, ClosingTheMainWindowEndsTheRun) {
    Quaver quaver;
    ASSERT_NE(quaver.logWindow, nullptr);
    EXPECT_STREQ(quaver.Signature(), "application/x-vnd.Fernhill-Quaver");
    ASSERT_TRUE(quaver.logWindowMessenger.IsValid());
    ASSERT_TRUE(quaver.logWindowMessenger.LockTarget());
    EXPECT_STREQ(quaver.logWindow->Title(), "Quaver");
    EXPECT_EQ(quaver.logWindow->Frame().left, 100);
    EXPECT_EQ(quaver.logWindow->Frame().bottom, 400);
    EXPECT_FALSE(quaver.logWindow->IsHidden());
    quaver.logWindow->Unlock();

    // The close box: the window ends its loops, asks the application to
    // quit and goes; Run returns.
    ASSERT_EQ(quaver.logWindowMessenger.SendMessage(B_QUIT_REQUESTED), B_OK);
    quaver.Run();
    EXPECT_TRUE(testing_support::WaitFor([&] { return !quaver.logWindowMessenger.IsValid(); }));
}

TEST_F(QuaverTest, EveryMessageIsTracedAndTheSearchWindowsClosingIsPassedOn) {
    Quaver quaver;
    BMessage other('abcd');
    BMessage closed(MSG_FIND_CLOSED);
    testing::internal::CaptureStdout();
    quaver.MessageReceived(&other);
    quaver.MessageReceived(&closed);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "App Message!\nApp Message!\nFind_Close sent.\n");
    ASSERT_EQ(quaver.logWindowMessenger.SendMessage(B_QUIT_REQUESTED), B_OK);
    quaver.Run();
}

} // namespace
