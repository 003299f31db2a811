#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sharing/MD5.h"
#include "sharing/MP3Header.h"

namespace {

std::string DigestOf(const std::string& input, size_t pieceSize) {
    MD5Context context;
    MD5Init(&context);
    const auto* bytes = reinterpret_cast<const unsigned char*>(input.data());
    size_t done = 0;
    do {
        const size_t piece = std::min(pieceSize, input.size() - done);
        MD5Update(&context, bytes + done, static_cast<unsigned int>(piece));
        done += piece;
    } while (done < input.size());
    unsigned char digest[16];
    MD5Final(digest, &context);
    return DigestToHex(digest);
}

struct Vector {
    const char* input;
    const char* digest;
};

// RFC 1321, appendix A.5.
const Vector kRfcSuite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

const size_t kPieceSizes[] = {1, 63, 64, 65, 1024, 1u << 20};

TEST(MD5, RfcSuiteInAnyPieceSizes) {
    for (const Vector& v : kRfcSuite) {
        for (size_t piece : kPieceSizes)
            EXPECT_EQ(DigestOf(v.input, piece), v.digest) << '"' << v.input << "\" in " << piece;
    }
}

// Lengths around the padding rule's boundaries, and long inputs fed in odd
// pieces, against digests computed by md5sum.
TEST(MD5, PaddingBoundariesAndLongInputs) {
    const struct {
        size_t length;
        const char* digest;
    } cases[] = {
        {55, "ef1772b6dff9a122358552954ad0df65"},   {56, "3b0c8ac703f828b04c6c197006d17218"},
        {57, "652b906d60af96844ebd21b674f35e93"},   {63, "b06521f39153d618550606be297466d5"},
        {64, "014842d480b571495a4a0363793f7367"},   {65, "c743a45e0d2e6a95cb859adae0248435"},
        {1000, "cabe45dcc9ae5b66ba86600cca6b8ba8"}, {5000, "7aaa7dec709fa4fa82f3746abfd80bdb"},
    };
    for (const auto& c : cases) {
        const std::string input(c.length, 'a');
        for (size_t piece : kPieceSizes)
            EXPECT_EQ(DigestOf(input, piece), c.digest) << c.length << " bytes in " << piece;
    }
}

TEST(MD5, ZeroLengthUpdatesChangeNothing) {
    MD5Context context;
    MD5Init(&context);
    const unsigned char abc[] = {'a', 'b', 'c'};
    MD5Update(&context, abc, 0);
    MD5Update(&context, abc, 3);
    MD5Update(&context, nullptr, 0);
    unsigned char digest[16];
    MD5Final(digest, &context);
    EXPECT_EQ(DigestToHex(digest), "900150983cd24fb0d6963f7d28e17f72");
}

} // namespace
