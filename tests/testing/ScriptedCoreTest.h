#pragma once

// A client core with no window, logging in as "corey" to a scripted index
// server on 127.0.0.1, sharing a temporary folder that downloads go to too.
// The test names the core's seams.

#include <memory>

#include <gtest/gtest.h>

#include "core/ClientCore.h"
#include "settings/Preferences.h"
#include "testing/ScriptedServer.h"
#include "testing/TestSupport.h"

namespace testing_support {

class ScriptedCoreTest : public ::testing::Test {
protected:
    // The settings of the login, the server and the share.
    void SetUpPrefs() {
        prefs.SetUser("corey");
        prefs.SetPassword("secret");
        prefs.SetPort("0");
        prefs.SetConnection("4");
        prefs.SetIndex(server.Address().c_str());
        prefs.SetShareDir(share.Path().c_str());
        prefs.SetDownloadPath(share.Path().c_str());
    }

    // A core on prefs with seams, whose settings count as loaded.
    std::unique_ptr<ClientCore> MakeCore(const ClientCore::Seams& seams) {
        auto made = std::make_unique<ClientCore>(prefs, seams, nullptr);
        made->GetSession().SetRegistered(true);
        return made;
    }

    TempDir share;
    ScriptedServer server;
    Preferences prefs{nullptr};
};

} // namespace testing_support
