#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kits/net/NetAddress.h"
#include "kits/net/NetEndpoint.h"
#include "server/FrameBatch.h"
#include "server/MessageTypes.h"
#include "server/Napster.h"
#include "server/ServerProtocol.h"

namespace {

// Accepts one connection and keeps every byte written to it until the
// writer closes its end.
class ByteSink {
public:
    ByteSink() {
        listening.Bind(BNetAddress("127.0.0.1", 0));
        listening.Listen();
        port = listening.LocalAddr().Port();
        reader = std::thread([this] {
            std::unique_ptr<BNetEndpoint> connection(listening.Accept(10000));
            char chunk[65536];
            while (connection != nullptr) {
                const int32 got = connection->Receive(chunk, sizeof chunk);
                if (got <= 0)
                    break;
                bytes.append(chunk, static_cast<size_t>(got));
            }
        });
    }
    // Every byte, once the writer has closed its end.
    const std::string& Wait() {
        reader.join();
        return bytes;
    }

    unsigned short port = 0;

private:
    BNetEndpoint listening;
    std::string bytes;
    std::thread reader;
};

struct Frame {
    unsigned type;
    std::string payload;
};

std::vector<Frame> ParseFrames(const std::string& bytes, bool* whole) {
    std::vector<Frame> frames;
    size_t at = 0;
    while (bytes.size() - at >= 4) {
        const auto* h = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        const size_t length = h[0] | h[1] << 8;
        if (bytes.size() - at - 4 < length)
            break;
        frames.push_back({unsigned(h[2] | h[3] << 8), bytes.substr(at + 4, length)});
        at += 4 + length;
    }
    *whole = at == bytes.size();
    return frames;
}

TEST(FrameBatch, WritesWhatSendFrameWritesFrameByFrameInOrder) {
    const std::vector<Frame> frames = {
        {MT_SHARE_FILE, "\"Music/a.mp3\" 0123456789abcdef0123456789abcdef 1000 128 44100 0"},
        {MT_LOGIN_ACK, ""},
        {MT_UNSHARE_FILE, "Music/b.mp3"},
        {MT_SHARE_FILE, std::string(kMaxFramePayload, 'x')},
        {MT_SHARE_FILE, std::string(150, 'y')},
        {MT_SHARE_FILE, "last"},
    };
    std::string expected;
    for (const Frame& f : frames)
        expected += *FormatFrame(static_cast<unsigned short>(f.type), f.payload);

    ByteSink oneByOne;
    ByteSink batched;
    {
        Napster plain;
        plain.Connect("127.0.0.1", oneByOne.port);
        ASSERT_TRUE(plain.connected);
        for (const Frame& f : frames)
            ASSERT_EQ(plain.SendFrame(static_cast<unsigned short>(f.type), f.payload.data(),
                                      f.payload.size()),
                      B_OK);
        plain.endpoint.Close();
    }
    {
        Napster napster;
        napster.Connect("127.0.0.1", batched.port);
        ASSERT_TRUE(napster.connected);
        // A limit of 200 bytes: the first three frames wait, the long one
        // fills the batch and sends all four, the next waits for the flush.
        FrameBatch batch(napster, 200);
        std::vector<size_t> pending;
        for (const Frame& f : frames) {
            ASSERT_EQ(
                batch.Add(static_cast<unsigned short>(f.type), f.payload.data(), f.payload.size()),
                B_OK);
            pending.push_back(batch.Pending());
        }
        EXPECT_EQ(pending, (std::vector<size_t>{67, 71, 86, 0, 154, 162}));
        // Refused as SendFrame refuses it; nothing is added.
        const std::string tooLong(kMaxFramePayload + 1, 'z');
        EXPECT_EQ(batch.Add(MT_SHARE_FILE, tooLong.data(), tooLong.size()), B_BAD_VALUE);
        EXPECT_EQ(batch.Add(MT_SHARE_FILE, nullptr, 3), B_BAD_VALUE);
        EXPECT_EQ(batch.Pending(), 162u);
        EXPECT_EQ(batch.Flush(), B_OK);
        EXPECT_EQ(batch.Pending(), 0u);
        EXPECT_EQ(batch.Flush(), B_OK) << "an empty batch writes nothing";
        napster.endpoint.Close();
    }
    EXPECT_EQ(oneByOne.Wait(), expected);
    EXPECT_EQ(batched.Wait(), expected);
}

TEST(FrameBatch, WhatIsLeftIsWrittenWhenTheBatchEnds) {
    ByteSink sink;
    Napster napster;
    napster.Connect("127.0.0.1", sink.port);
    ASSERT_TRUE(napster.connected);
    {
        FrameBatch batch(napster);
        ASSERT_EQ(batch.Add(MT_SHARE_FILE, "one", 3), B_OK);
        ASSERT_EQ(batch.Add(MT_SHARE_FILE, "two", 3), B_OK);
    }
    napster.endpoint.Close();
    EXPECT_EQ(sink.Wait(), *FormatFrame(MT_SHARE_FILE, "one") + *FormatFrame(MT_SHARE_FILE, "two"));
}

TEST(FrameBatch, AFailedWriteIsReportedAndItsFramesDropped) {
    ByteSink sink;
    Napster napster;
    napster.Connect("127.0.0.1", sink.port);
    ASSERT_TRUE(napster.connected);
    FrameBatch batch(napster, 100);
    ASSERT_EQ(batch.Add(MT_SHARE_FILE, "kept", 4), B_OK);
    napster.endpoint.Close();
    EXPECT_NE(batch.Flush(), B_OK);
    EXPECT_EQ(batch.Pending(), 0u);
    const std::string big(120, 'b');
    EXPECT_NE(batch.Add(MT_SHARE_FILE, big.data(), big.size()), B_OK)
        << "a full batch reports its failed write";
    EXPECT_EQ(batch.Pending(), 0u);
    EXPECT_EQ(sink.Wait(), "");
}

// Another thread writes single frames on the same connection all the
// while: every frame arrives whole, each writer's in its order, and the
// frames of one batch arrive together.
TEST(FrameBatch, NoOtherWritersFrameComesBetweenTheFramesOfABatch) {
    constexpr size_t kFrames = 3000;
    ByteSink sink;
    Napster napster;
    napster.Connect("127.0.0.1", sink.port);
    ASSERT_TRUE(napster.connected);

    std::thread other([&] {
        for (size_t i = 0; i < kFrames; i++) {
            const std::string text = "other " + std::to_string(i);
            (void)napster.SendFrame(MT_PRIVATE_MESSAGE, text.data(), text.size());
        }
    });
    // batchOf[i]: the write that carried announcement i.
    std::vector<size_t> batchOf(kFrames);
    size_t writes = 0;
    {
        FrameBatch batch(napster, 2048);
        for (size_t i = 0; i < kFrames; i++) {
            const std::string text = "share " + std::to_string(i) + std::string(i % 90, '.');
            ASSERT_EQ(batch.Add(MT_SHARE_FILE, text.data(), text.size()), B_OK);
            batchOf[i] = writes;
            if (batch.Pending() == 0)
                writes++;
        }
        ASSERT_EQ(batch.Flush(), B_OK);
    }
    other.join();
    napster.endpoint.Close();

    bool whole = false;
    const std::vector<Frame> frames = ParseFrames(sink.Wait(), &whole);
    EXPECT_TRUE(whole);
    ASSERT_EQ(frames.size(), 2 * kFrames);
    size_t shares = 0, others = 0;
    std::vector<size_t> lastPlace(writes + 1, 0), firstPlace(writes + 1, frames.size());
    for (size_t place = 0; place < frames.size(); place++) {
        const Frame& f = frames[place];
        if (f.type == MT_SHARE_FILE) {
            ASSERT_EQ(f.payload.substr(0, f.payload.find('.')), "share " + std::to_string(shares));
            const size_t write = batchOf[shares++];
            firstPlace[write] = std::min(firstPlace[write], place);
            lastPlace[write] = place;
        } else {
            ASSERT_EQ(f.type, MT_PRIVATE_MESSAGE);
            ASSERT_EQ(f.payload, "other " + std::to_string(others++));
        }
    }
    EXPECT_GT(writes, 10u);
    for (size_t write = 0; write <= writes; write++) {
        for (size_t place = firstPlace[write]; place <= lastPlace[write] && place < frames.size();
             place++)
            ASSERT_EQ(frames[place].type, MT_SHARE_FILE) << "inside write " << write;
    }
}

} // namespace
