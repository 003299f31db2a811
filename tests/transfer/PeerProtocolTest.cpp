#include "transfer/PeerProtocol.h"

#include <gtest/gtest.h>

#include <optional>

#include "transfer/RequestCollector.h"
#include "transfer/SizeReplyReader.h"

namespace {

TEST(DownloadInfo, ReadsTheFirstFourFieldsOfAnAcknowledgement) {
    const auto info = ParseDownloadInfo(
        "bob 67305985 6699 \"C:\\Music\\Two Words.mp3\" 0123456789abcdef0123456789abcdef 3");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->holder, "bob");
    EXPECT_EQ(info->address, 67305985u);
    EXPECT_EQ(info->port, 6699);
    EXPECT_EQ(info->fileName, "C:\\Music\\Two Words.mp3");

    const auto pushed = ParseDownloadInfo("bob 1 0 \"a.mp3\" x 0");
    ASSERT_TRUE(pushed);
    EXPECT_EQ(pushed->port, 0);
    EXPECT_EQ(ParseDownloadInfo("bob 1 -1 \"a.mp3\" x 0")->port, -1);
}

TEST(DownloadInfo, RefusesMalformedAcknowledgements) {
    for (const char* text : {"", "bob", "bob 1 2", "bob x 6699 \"a.mp3\"", "bob 1 66z \"a.mp3\"",
                             "bob 4294967296 6699 \"a.mp3\"", "bob 1 65536 \"a.mp3\"",
                             "bob 1 6699 \"a.mp3", "bob 1 6699 a.mp3", " 1 6699 \"a.mp3\""}) {
        EXPECT_FALSE(ParseDownloadInfo(text)) << text;
    }
}

TEST(PeerTexts, GetAndPushRequestsQuoteTheFileName) {
    EXPECT_EQ(FormatGetRequest("alice", "Music/Two Words.mp3"), "alice \"Music/Two Words.mp3\" 0");
    EXPECT_EQ(FormatPushRequest("bob", "C:\\Song.mp3"), "bob \"C:\\Song.mp3\"");
}

TEST(PeerTexts, LocalNameIsTheLastComponent) {
    EXPECT_EQ(LocalName("C:\\Music\\Rock\\Song.mp3"), "Song.mp3");
    EXPECT_EQ(LocalName("Music/Rock/Song.mp3"), "Song.mp3");
    EXPECT_EQ(LocalName("mixed/dir\\Song.mp3"), "Song.mp3");
    EXPECT_EQ(LocalName("Song.mp3"), "Song.mp3");
    EXPECT_EQ(LocalName("Song.part.mp3"), "Song.part.mp3");
    EXPECT_EQ(LocalName("Song.mp3.PART"), "Song.mp3.PART");
    // An older peer's Windows-1252 name is stored as UTF-8; UTF-8 stays.
    EXPECT_EQ(LocalName("C:\\Musik\\Bj\xf6rk - J\xf3ga.mp3"), "Bj\xc3\xb6rk - J\xc3\xb3ga.mp3");
    EXPECT_EQ(LocalName("/music/Bj\xc3\xb6rk.mp3"), "Bj\xc3\xb6rk.mp3");
    for (const char* bad : {"", "dir/", "dir\\..", "..", ".", "Song.mp3.part", "dir\\.part"})
        EXPECT_FALSE(LocalName(bad)) << bad;
}

TEST(PeerTexts, NumberedNameGoesBeforeTheExtension) {
    EXPECT_EQ(NumberedName("Song.mp3", 1), "Song (1).mp3");
    EXPECT_EQ(NumberedName("My.Song.mp3", 12), "My.Song (12).mp3");
    EXPECT_EQ(NumberedName("Song", 2), "Song (2)");
    EXPECT_EQ(NumberedName(".hidden", 1), ".hidden (1)");
}

TEST(UploadRequest, ReadsRequesterAndFileAndFormsTheAcknowledgement) {
    const auto request = ParseUploadRequest("carol \"Music/Two Words.mp3\" 3 extra");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->requester, "carol ");
    EXPECT_EQ(request->fileName, "Music/Two Words.mp3");
    EXPECT_EQ(FormatUploadAccept(*request), "carol  \"Music/Two Words.mp3\"");

    for (const char* bad : {"carol", "carol \"open", "\"a.mp3\"", "carol \"\""})
        EXPECT_FALSE(ParseUploadRequest(bad)) << bad;
}

struct SizeCase {
    const char* name;
    std::string reply; // bytes after the greeting
    SizeReplyReader::State state;
    uint64_t size;
    int firstDataByte;                                // -1 when the reply ends with the connection
    std::optional<uint64_t> announced = std::nullopt; // the search result's size
};

TEST(SizeReply, TableOfReplies) {
    const SizeCase cases[] = {
        {"digits then data", "512\xFF", SizeReplyReader::State::Complete, 512, 0xFF},
        {"no digits", "FILE NOT SHARED", SizeReplyReader::State::Failed, 0, -1},
        {"forty-nine digits", std::string(48, '0') + "7x", SizeReplyReader::State::Complete, 7,
         'x'},
        {"fifty digits", std::string(50, '1') + "x", SizeReplyReader::State::Failed, 0, -1},
        {"beyond 64 bits", std::string(30, '9') + "x", SizeReplyReader::State::Failed, 0, -1},
        {"digits then close", "0", SizeReplyReader::State::Complete, 0, -1},
        {"nothing then close", "", SizeReplyReader::State::Failed, 0, -1},
        // The data runs on from the digits; the announced size says where
        // they end, at any offset, the very start too.
        {"announced, data begins with a digit", "6255004\x01", SizeReplyReader::State::Complete,
         625500, '4', 625500},
        {"announced, data of digits",
         "10"
         "999",
         SizeReplyReader::State::Complete, 10, '9', 10},
        {"announced, data begins with its own digits",
         "77"
         "77",
         SizeReplyReader::State::Complete, 77, '7', 77},
        {"announced, then other data", "512\xFF", SizeReplyReader::State::Complete, 512, 0xFF, 512},
        {"announced, then close", "512", SizeReplyReader::State::Complete, 512, -1, 512},
        {"announced zero, then surplus",
         "0"
         "5",
         SizeReplyReader::State::Complete, 0, '5', 0},
        // Digits that part from the announced size's are another size.
        {"other size", "513x", SizeReplyReader::State::Complete, 513, 'x', 512},
        {"other size, with a digit", "5137x", SizeReplyReader::State::Complete, 5137, 'x', 512},
        {"shorter size", "51x", SizeReplyReader::State::Complete, 51, 'x', 512},
        {"shorter size, then close", "51", SizeReplyReader::State::Complete, 51, -1, 512},
        {"leading zero", "0512x", SizeReplyReader::State::Complete, 512, 'x', 512},
        {"announced, no digits", "FILE NOT SHARED", SizeReplyReader::State::Failed, 0, -1, 15},
        {"announced, other size beyond 64 bits", "1" + std::string(29, '9') + "x",
         SizeReplyReader::State::Failed, 0, -1, 2},
    };
    for (const SizeCase& c : cases) {
        SizeReplyReader reader(c.announced);
        int last = -1;
        for (unsigned char byte : c.reply) {
            if (reader.Feed(byte) != SizeReplyReader::State::NeedMore) {
                last = byte;
                break;
            }
        }
        if (reader.Current() == SizeReplyReader::State::NeedMore)
            reader.End();
        EXPECT_EQ(reader.Current(), c.state) << c.name;
        if (c.state == SizeReplyReader::State::Complete) {
            EXPECT_EQ(reader.Size(), c.size) << c.name;
            EXPECT_EQ(last, c.firstDataByte) << c.name;
        }
    }
}

struct CollectCase {
    const char* name;
    std::vector<std::string> pieces;
    RequestCollector::Result result;
};

TEST(RequestCollection, TableOfPieces) {
    using R = RequestCollector::Result;
    const CollectCase cases[] = {
        {"one piece", {"GET alice \"a.mp3\" 0"}, R::Complete},
        {"word then text", {"GET", "alice \"Two Words.mp3\" 0"}, R::Complete},
        {"send in three", {"SE", "ND", "bob \"a.mp3\" 700"}, R::Complete},
        {"word alone", {"GET"}, R::NeedMore},
        {"digit inside the name", {"GET", "alice \"Track 2"}, R::NeedMore},
        {"no space before offset", {"GET alice \"a.mp3\"0"}, R::NeedMore},
        {"neither word", {"HELLO 1"}, R::Refused},
        {"neither word in pieces", {"G", "ot 1"}, R::Refused},
        {"overlong", {"GET alice \"" + std::string(5000, 'a') + "\" 0"}, R::Refused},
        {"overlong in pieces",
         {"GET alice \"", std::string(2100, 'a'), std::string(2100, 'a'), "\" 0"},
         R::Refused},
    };
    for (const CollectCase& c : cases) {
        RequestCollector collector;
        R result = R::NeedMore;
        for (const std::string& piece : c.pieces)
            result = collector.Add(piece);
        EXPECT_EQ(result, c.result) << c.name;
    }
}

TEST(PeerRequest, GetKeepsTheNameSpaceAndTheInnerSpace) {
    RequestCollector collector;
    ASSERT_EQ(collector.Add("GET"), RequestCollector::Result::NeedMore);
    ASSERT_EQ(collector.Add("alice \"Music/Two Words.mp3\" 0"), RequestCollector::Result::Complete);
    const auto request = ParsePeerRequest(collector.Request());
    ASSERT_TRUE(request);
    EXPECT_EQ(request->kind, PeerRequest::Kind::Get);
    EXPECT_EQ(request->peer, "alice ");
    EXPECT_EQ(request->fileName, "Music/Two Words.mp3");
}

TEST(PeerRequest, SendCarriesItsSize) {
    const auto request = ParsePeerRequest("SENDbob \"C:\\My Music\\a.mp3\" 700");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->kind, PeerRequest::Kind::Send);
    EXPECT_EQ(request->peer, "bob ");
    EXPECT_EQ(request->fileName, "C:\\My Music\\a.mp3");
    EXPECT_EQ(request->size, 700u);

    for (const char* bad : {"SENDbob \"a.mp3\" 4294967296", "SENDbob \"a.mp3\"", "SEND \"a.mp3\" 1",
                            "GET alice a.mp3 0", "PUT alice \"a.mp3\" 0"})
        EXPECT_FALSE(ParsePeerRequest(bad)) << bad;
}

TEST(PeerRequest, GetCarriesItsOffset) {
    const struct {
        const char* request;
        std::optional<uint32_t> offset;
    } cases[] = {{"GETalice \"a.mp3\" 0", 0u},
                 {"GETalice \"a.mp3\" 2500", 2500u},
                 {"GETalice \"a.mp3\" 4294967295", 4294967295u},
                 {"GETalice \"a.mp3\" 4294967296", std::nullopt},
                 {"GETalice \"a.mp3\" -1", std::nullopt},
                 {"GETalice \"a.mp3\"", std::nullopt}};
    for (const auto& c : cases) {
        const auto request = ParsePeerRequest(c.request);
        ASSERT_EQ(request.has_value(), c.offset.has_value()) << c.request;
        if (request) {
            EXPECT_EQ(request->offset, *c.offset) << c.request;
        }
    }
}

TEST(PushTexts, OrderRequestAndOffsetReply) {
    const auto order = ParsePushOrder("carol 16777343 6699 \"Music\\A B.mp3\" 0123abcd 3");
    ASSERT_TRUE(order);
    EXPECT_EQ(order->downloader, "carol");
    EXPECT_EQ(order->address, 16777343u);
    EXPECT_EQ(order->port, 6699);
    EXPECT_EQ(order->fileName, "Music\\A B.mp3");
    for (const char* bad : {"carol 16777343 0 \"a.mp3\" 0 3", "carol 16777343 70000 \"a.mp3\"",
                            "carol x 6699 \"a.mp3\"", "carol 1 6699 a.mp3", ""})
        EXPECT_FALSE(ParsePushOrder(bad)) << bad;

    EXPECT_EQ(FormatSendRequest("corey", "Music\\A B.mp3", 5003), "corey \"Music\\A B.mp3\" 5003");

    const struct {
        const char* reply;
        std::optional<uint32_t> offset;
    } replies[] = {{"0", 0u},           {"2500", 2500u},       {"INVALID REQUEST", std::nullopt},
                   {"", std::nullopt},  {"12 ", std::nullopt}, {"4294967296", std::nullopt},
                   {"+1", std::nullopt}};
    for (const auto& r : replies)
        EXPECT_EQ(ParseOffsetReply(r.reply), r.offset) << "\"" << r.reply << "\"";

    EXPECT_EQ(DottedAddress(16777343), "127.0.0.1");
    EXPECT_EQ(DottedAddress(67305985), "1.2.3.4");
}

TEST(UploadLimit, SlotsFullAndQueueFullTexts) {
    const auto request = ParseUploadRequest("carol \"Music/a b.mp3\" 3");
    ASSERT_TRUE(request);
    EXPECT_EQ(FormatUploadLimit(*request, 4), "carol \"Music/a b.mp3\" 4");

    const auto full = ParseQueueFull("bob \"C:\\Music\\a b.mp3\" 5000 2");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->holder, "bob");
    EXPECT_EQ(full->fileName, "C:\\Music\\a b.mp3");
    EXPECT_EQ(full->place, -1) << "not said";
    EXPECT_EQ(full->waitSeconds, -1);
    for (const char* bad : {"bob a.mp3 1 2", "\"a.mp3\" 1 2", "bob \"a.mp3"})
        EXPECT_FALSE(ParseQueueFull(bad)) << bad;
    const struct {
        const char* text;
        int32_t place;
        int32_t wait;
    } queued[] = {
        {"bob \"a.mp3\" 5000 2 7 120", 7, 120},        {"bob \"a.mp3\" 5000 2 3", 3, -1},
        {"bob \"a.mp3\" 5000 2 0 -5", -1, -1},         {"bob \"a.mp3\" 5000 2 x 90", -1, 90},
        {"bob \"a.mp3\" 5000 2 1 99999999999", 1, -1}, {"bob \"a.mp3\" 5000 2 1 86401", 1, -1},
    };
    for (const auto& c : queued) {
        const auto said = ParseQueueFull(c.text);
        ASSERT_TRUE(said) << c.text;
        EXPECT_EQ(said->place, c.place) << c.text;
        EXPECT_EQ(said->waitSeconds, c.wait) << c.text;
    }

    EXPECT_EQ(DownloadDigest("bob 1 0 \"a b.mp3\" firewallerror 3"), kFirewallError);
    EXPECT_EQ(DownloadDigest("bob 1 0 \"a b.mp3\" 0123abcd 3"), "0123abcd");
    EXPECT_EQ(DownloadDigest("bob 1 0 \"a b.mp3\""), "");
}

} // namespace
