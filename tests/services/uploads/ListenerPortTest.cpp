// The data port the listener takes from the settings.

#include <gtest/gtest.h>

#include "core/ClientCore.h"
#include "server/LogSink.h"
#include "services/ClientCoreFixture.h"
#include "settings/Preferences.h"
#include "testing/ScriptedServer.h"
#include "testing/TestSupport.h"

namespace {

using namespace core_test;
using testing_support::Frame;
using testing_support::WaitFor;

// An empty port is firewalled, exactly as "0": the server hears 0 and no
// listener starts on a port the system would pick.
TEST_F(ClientCoreTest, AnEmptyDataPortLogsInAsZeroAndStartsNoListener) {
    prefs.SetPort("");
    const std::optional<Frame> login = ConnectAndReadLogin();
    ASSERT_TRUE(login);
    EXPECT_EQ(login->payload, "corey secret 0 \"Quaver 0.4\" 4");
    ASSERT_TRUE(WaitFor([&] { return recorder.HasLine("Logging in...", LOG_STATUS); }));
    EXPECT_EQ(core->GetUploads().ListenerThread(), 0);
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
