/*
 * Makes five ShareFile calls over a real connection to a local recording server and checks that
 * just two frames arrive. The quoted name, the missing file and the over-long name send nothing,
 * and the last call shows that these do not spoil the connection for later files.
 */
#include <gtest/gtest.h>

#include <string>

#include "kits/storage/Entry.h"
#include "server/MessageTypes.h"
#include "server/Napster.h"
#include "sharing/ShareFile.h"
#include "sharing/SharingTestFiles.h"
#include "testing/ScriptedServer.h"
#include "testing/TestSupport.h"

using namespace sharing_test;
using testing_support::Frame;
using testing_support::ScriptedServer;

namespace {

TEST(NapsterShareFile, SendsOneFramePerFileThatCanBeAnnounced) {
    testing_support::TempDir dir;
    const auto bytes = MP3Bytes(1000000, kHeader320, 8);
    WriteFile(dir / "a.mp3", bytes);
    entry_ref file, missing;
    ASSERT_EQ(get_ref_for_path((dir / "a.mp3").c_str(), &file), B_OK);
    ASSERT_EQ(get_ref_for_path((dir / "missing.mp3").c_str(), &missing), B_OK);

    ScriptedServer listener{ScriptedServer::Recording};
    Napster napster;
    napster.Connect("127.0.0.1", listener.port);
    ASSERT_TRUE(napster.connected);

    ShareFile(napster, file, "Music/a.mp3");
    ShareFile(napster, file, "Music/The \"Best\".mp3");
    ShareFile(napster, missing, "Music/missing.mp3");
    ShareFile(napster, file, ("Music/" + std::string(2100, 'n') + ".mp3").c_str());
    ShareFile(napster, file, "Music/Rock/a.mp3");
    // The listener collects frames until the connection ends, so the close comes before
    // WaitForEnd.
    napster.endpoint.Close();

    const std::vector<Frame> frames = listener.WaitForEnd();
    // The length in seconds is the file's bits over its bitrate: 1000000 * 8 / 320000 = 25.
    const std::string rest = " " + WindowMD5(bytes, 8) + " 1000000 320 44100 25";
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].type, MT_SHARE_FILE);
    EXPECT_EQ(frames[0].payload, "\"Music/a.mp3\"" + rest);
    EXPECT_EQ(frames[1].type, MT_SHARE_FILE);
    EXPECT_EQ(frames[1].payload, "\"Music/Rock/a.mp3\"" + rest);
}

} // namespace
