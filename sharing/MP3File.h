#pragma once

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

    // True when the constructor found a frame header.
    bool HasFrameHeader() const { return found; }

    int GetBitrate() const;      // kbit/s
    int GetSamplingFreq() const; // Hz
    int GetVersion() const;      // the ID bit: 1 = MPEG-1
    int GetLayer() const;        // 3 = Layer I ... 1 = Layer III
    int GetErrorProtection() const;

    // The MD5 digest, as 32 lowercase hexadecimal digits, of at most 299,008
    // bytes from the read position on. Call once.
    BString GetMD5();

private:
    void FindFrameHeader();

    entry_ref ref;
    unsigned char header[4] = {0, 0, 0, 0};
    bool found = false;
};
