#pragma once

// The uploads service of corey with a connection to a recording index
// server, sharing Music/Song One.mp3 (5003 bytes whose halves differ)
// announced as such; files pushed to it go to a download folder of their
// own. No window: the log is a recorder.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "server/Napster.h"
#include "services/session/Session.h"
#include "settings/Preferences.h"
#include "testing/LogRecorder.h"
#include "testing/ScriptedServer.h"
#include "testing/TestSupport.h"
#include "testing/UploadServices.h"

namespace testing_support {

class SharedSongTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(share.Path() / "Music");
        songPath = share.Path() / "Music" / "Song One.mp3";
        song = std::string(2500, 'a') + std::string(2500, 'b') + "end";
        std::ofstream(songPath, std::ios::binary) << song;
        prefs.SetUser("corey");
        prefs.SetPort("0");
        prefs.SetShareDir(share.Path().c_str());
        prefs.SetDownloadPath(downloads.Path().c_str());
        napster = std::make_unique<Napster>();
        napster->Connect("127.0.0.1", server.Port());
        ASSERT_TRUE(napster->connected.load());
        session.UseConnection(napster.get());
        services.share.Files().Announce("Music/Song One.mp3", songPath.string());
    }
    void TearDown() override {
        services.Stop();
        session.UseConnection(nullptr);
    }

    TempDir share;
    TempDir downloads;
    std::filesystem::path songPath;
    std::string song;
    ScriptedServer server{ScriptedServer::Recording};
    Preferences prefs{nullptr};
    LogRecorder log;
    Session session{prefs, log, nullptr, nullptr};
    UploadServices services{session, prefs, log};
    std::unique_ptr<Napster> napster;
};

} // namespace testing_support
