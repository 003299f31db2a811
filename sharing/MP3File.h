#pragma once

#include <memory>

#include "kits/storage/Entry.h"
#include "kits/storage/File.h"
#include "kits/support/String.h"

// One MP3 file of the shared tree, opened read-only. The constructor finds
// the first MPEG audio frame header at an offset that is a multiple of four
// and leaves the read position just past it; the getters describe that
// header. A file without such a header reports 128 kbit/s and 44100 Hz and
// digests nothing.
class MP3File : public BFile {
public:
    explicit MP3File(const entry_ref& ref);
    // The file at path, opened as a BFile opens a path: what a ref made from
    // the same path names, without the round trip through the ref.
    explicit MP3File(const char* path);

    // True when the constructor found a frame header.
    bool HasFrameHeader() const { return found; }

    int GetBitrate() const;      // kbit/s
    int GetSamplingFreq() const; // Hz
    int GetVersion() const;      // the ID bit: 1 = MPEG-1
    int GetLayer() const;        // 3 = Layer I ... 1 = Layer III
    int GetErrorProtection() const;

    // The MD5 digest, as 32 lowercase hexadecimal digits, of at most 299,008
    // bytes from just past the header on (where the constructor left the
    // read position). Call once.
    BString GetMD5();

private:
    void FindFrameHeader();

    unsigned char header[4] = {0, 0, 0, 0};
    bool found = false;
    // The read that found the header, kept for the digest, which begins in
    // it: bytes [windowStart, chunkLength) of chunk, and where they end in
    // the file; a read shorter than the whole chunk reached the file's end.
    std::unique_ptr<unsigned char[]> chunk;
    size_t windowStart = 0;
    size_t chunkLength = 0;
    off_t chunkEnd = 0;
};
