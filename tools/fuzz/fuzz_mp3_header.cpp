// The frame-header search and the digest of a shared MP3 file, over any
// bytes. The first two bytes of the input may put 64 to 130 KB of empty
// 4-byte groups before the rest, so that the search also meets headers past
// its 64 KB read buffer; the third byte cuts the digest's input into pieces.
// Each input is also written to a file and read back through MP3File.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "kits/storage/Entry.h"
#include "sharing/MD5.h"
#include "sharing/MP3File.h"
#include "sharing/MP3Header.h"

namespace {

std::string scratchDir;
std::string scratchFile;

void RemoveScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(scratchDir, ignored);
}

std::string Digest(const unsigned char* data, size_t size, size_t pieceSize) {
    MD5Context context;
    MD5Init(&context);
    for (size_t done = 0; done < size; done += pieceSize) {
        const size_t piece = std::min(pieceSize, size - done);
        MD5Update(&context, data + done, static_cast<unsigned int>(piece));
    }
    unsigned char digest[16];
    MD5Final(digest, &context);
    return DigestToHex(digest);
}

void CheckHeader(const unsigned char header[4]) {
    const int bitrate = HeaderBitrate(header);
    FUZZ_CHECK(bitrate >= 8 && bitrate <= 448);
    const int frequency = HeaderSamplingFreq(header);
    FUZZ_CHECK(frequency == 44100 || frequency == 48000 || frequency == 32000 ||
               frequency == 22050 || frequency == 24000 || frequency == 16000);
    FUZZ_CHECK(HeaderVersion(header) == 0 || HeaderVersion(header) == 1);
    FUZZ_CHECK(HeaderLayer(header) >= 0 && HeaderLayer(header) <= 3);
    FUZZ_CHECK(HeaderErrorProtection(header) == 0 || HeaderErrorProtection(header) == 1);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scratchDir = MakeTempFolder();
    scratchFile = scratchDir + "/song.mp3";
    std::atexit(RemoveScratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 3)
        return 0;
    const size_t selector = static_cast<size_t>(input[0] | (input[1] << 8));
    const size_t padding = selector >= 0xC000 ? 4 * (selector - 0xC000 + 0x3F00) : 0;
    const size_t pieceSize = static_cast<size_t>(input[2]) * 37 + 1;
    std::vector<unsigned char> bytes(padding, 0);
    bytes.insert(bytes.end(), input + 3, input + size);

    // The search equals looking at each aligned group in turn.
    const auto found = FindAlignedFrameHeader(bytes.data(), bytes.size());
    std::optional<size_t> expected;
    for (size_t offset = 0; offset + 4 <= bytes.size(); offset += 4) {
        if (bytes[offset] == 0xFF && (bytes[offset + 1] & 0xF0) == 0xF0) {
            expected = offset;
            break;
        }
    }
    FUZZ_CHECK(found == expected);
    if (found)
        CheckHeader(bytes.data() + *found);

    // The digest does not depend on how its input is cut.
    const std::string whole = Digest(bytes.data(), bytes.size(), bytes.size() + 1);
    FUZZ_CHECK(whole.size() == 32);
    FUZZ_CHECK(Digest(bytes.data(), bytes.size(), pieceSize) == whole);

    {
        std::ofstream file(scratchFile, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        if (!file)
            std::abort();
    }
    entry_ref ref;
    FUZZ_CHECK(get_ref_for_path(scratchFile.c_str(), &ref) == B_OK);
    MP3File mp3(ref);
    FUZZ_CHECK(mp3.HasFrameHeader() == found.has_value());
    const size_t start = found ? *found + 4 : 0;
    const size_t window = found ? std::min(kDigestWindow, bytes.size() - start) : 0;
    FUZZ_CHECK(mp3.GetMD5() == Digest(bytes.data() + start, window, window + 1).c_str());
    if (found) {
        FUZZ_CHECK(mp3.GetBitrate() == HeaderBitrate(bytes.data() + *found));
        FUZZ_CHECK(mp3.GetSamplingFreq() == HeaderSamplingFreq(bytes.data() + *found));
    } else {
        FUZZ_CHECK(mp3.GetBitrate() == 128 && mp3.GetSamplingFreq() == 44100);
    }
    return 0;
}
