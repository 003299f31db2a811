// The data port the listener takes from the settings.

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "server/LogSink.h"
#include "services/session/Session.h"
#include "settings/Preferences.h"
#include "testing/LogRecorder.h"
#include "testing/ScriptedServer.h"
#include "testing/ScriptedSessionTest.h"
#include "testing/TestSupport.h"
#include "testing/UploadServices.h"

namespace {

using testing_support::Frame;
using testing_support::WaitFor;

// The uploads service of corey over a session to the scripted server.
class ListenerPortTest : public testing_support::ScriptedSessionTest {
protected:
    testing_support::LogRecorder log;
    std::unique_ptr<Session> session = MakeSession(log);
    testing_support::UploadServices services{*session, prefs, log};
};

// An empty port is firewalled, exactly as "0": the server hears 0 and no
// listener starts on a port the system would pick.
TEST_F(ListenerPortTest, AnEmptyDataPortLogsInAsZeroAndStartsNoListener) {
    prefs.SetPort("");
    const std::optional<Frame> login = ConnectAndReadLogin(*session);
    ASSERT_TRUE(login);
    EXPECT_EQ(login->payload, "corey secret 0 \"Quaver 0.4\" 4");
    ASSERT_TRUE(WaitFor([&] { return log.Has("Logging in...", LOG_STATUS); }));
    EXPECT_EQ(services.uploads.ListenerThread(), 0);
}

TEST(ClientCoreDataPort, AListenerStartsOnlyForAPortNumber) {
    struct Case {
        const char* setting;
        int port;
    };
    const Case cases[] = {{"0", 0},     {"", 0},    {"6699", 6699}, {" 6699", 6699},
                          {"65536", 0}, {"abc", 0}, {"-5", 0}};
    for (const Case& c : cases) {
        Preferences prefs(nullptr);
        prefs.SetPort(c.setting);
        EXPECT_EQ(prefs.GetDataPort(), c.port) << "\"" << c.setting << "\"";
    }
}

} // namespace
