#include "sharing/MP3File.h"

#include <algorithm>
#include <memory>

#include "sharing/MD5.h"
#include "sharing/MP3Header.h"

namespace {

// Bytes read at a time; a multiple of four, so that every buffer of the
// header search starts at an offset that is one too.
constexpr size_t kChunk = 64 * 1024;

// Reads from position on until length bytes have come, the file ends or a
// read fails; the number of bytes read.
size_t ReadFully(BFile& file, off_t position, unsigned char* buffer, size_t length) {
    size_t done = 0;
    while (done < length) {
        const ssize_t got =
            file.ReadAt(position + static_cast<off_t>(done), buffer + done, length - done);
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    return done;
}

} // namespace

// A file is read from its start up to the end of the digest window, a few
// hundred kilobytes of files that are often megabytes long: the system's
// read-ahead, which may fetch the whole file, is turned off, and the rest of
// the window is asked for in one read once the header is found.
MP3File::MP3File(const entry_ref& fileRef) : BFile(&fileRef, B_READ_ONLY) {
    FindFrameHeader();
}

MP3File::MP3File(const char* path) : BFile(path, B_READ_ONLY) {
    FindFrameHeader();
}

// The result is that of reading 4-byte groups one at a time from offset 0
// and taking the first whose first 12 bits are set; the reads just go
// through a buffer. A trailing group of fewer than four bytes is no header.
// The buffer has room behind the search's read for the rest of the window.
void MP3File::FindFrameHeader() {
    if (InitCheck() != B_OK)
        return;
    (void)Advise(ADVISE_RANDOM);
    chunk = std::make_unique_for_overwrite<unsigned char[]>(kChunk + kDigestWindow);
    off_t chunkStart = 0;
    for (;;) {
        const size_t got = ReadFully(*this, chunkStart, chunk.get(), kChunk);
        if (const auto offset = FindAlignedFrameHeader(chunk.get(), got)) {
            for (size_t i = 0; i < kFrameHeaderSize; i++)
                header[i] = chunk[*offset + i];
            found = true;
            windowStart = *offset + kFrameHeaderSize;
            chunkLength = got;
            chunkEnd = chunkStart + static_cast<off_t>(got);
            Seek(chunkStart + static_cast<off_t>(windowStart), SEEK_SET);
            return;
        }
        if (got < kChunk) {
            chunk.reset();
            Seek(chunkStart + static_cast<off_t>(got), SEEK_SET);
            return;
        }
        chunkStart += static_cast<off_t>(got);
    }
}

int MP3File::GetBitrate() const {
    return found ? HeaderBitrate(header) : 128;
}

int MP3File::GetSamplingFreq() const {
    return found ? HeaderSamplingFreq(header) : 44100;
}

int MP3File::GetVersion() const {
    return HeaderVersion(header);
}

int MP3File::GetLayer() const {
    return HeaderLayer(header);
}

int MP3File::GetErrorProtection() const {
    return HeaderErrorProtection(header);
}

// The window's first bytes are those the header search read after the
// header; the rest is read in one piece behind them. A regular file
// returns short only at its end.
BString MP3File::GetMD5() {
    MD5Context context;
    MD5Init(&context);
    if (InitCheck() == B_OK && found && chunk) {
        const size_t held = std::min(kDigestWindow, chunkLength - windowStart);
        size_t length = held;
        if (held < kDigestWindow && chunkLength == kChunk)
            length += ReadFully(*this, chunkEnd, chunk.get() + chunkLength, kDigestWindow - held);
        MD5Update(&context, chunk.get() + windowStart, static_cast<unsigned int>(length));
        chunk.reset();
    }
    unsigned char digest[16];
    MD5Final(digest, &context);
    return BString(DigestToHex(digest).c_str());
}
