#pragma once

// A server session with no window, logging in as "corey" to a scripted
// index server on 127.0.0.1, sharing a temporary folder that downloads go
// to too. The test names the session's log and composes over it the
// services it tests, wiring their steps as the client does.

#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "services/session/Session.h"
#include "settings/Preferences.h"
#include "testing/ScriptedServer.h"
#include "testing/TestSupport.h"

class LogSink;
class RegistrationPrompt;

namespace testing_support {

class ScriptedSessionTest : public ::testing::Test {
protected:
    // The settings of the login, the server and the share.
    ScriptedSessionTest() {
        prefs.SetUser("corey");
        prefs.SetPassword("secret");
        prefs.SetPort("0");
        prefs.SetConnection("4");
        prefs.SetIndex(server.Address().c_str());
        prefs.SetShareDir(share.Path().c_str());
        prefs.SetDownloadPath(share.Path().c_str());
    }

    // A session on prefs with no owner, whose user counts as registered
    // (the settings were read at start); registration may be null.
    std::unique_ptr<Session> MakeSession(LogSink& log, RegistrationPrompt* registration = nullptr) {
        auto made = std::make_unique<Session>(prefs, log, registration, nullptr);
        made->SetRegistered(true);
        return made;
    }

    // Connects session and reads the login it sends.
    std::optional<Frame> ConnectAndReadLogin(Session& session) {
        session.Connect();
        if (!server.Accept())
            return std::nullopt;
        return server.Read();
    }

    TempDir share;
    ScriptedServer server;
    Preferences prefs{nullptr};
};

} // namespace testing_support
