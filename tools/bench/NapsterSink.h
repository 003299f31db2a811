#pragma once

// A scan sink that announces every file to the index server through napster,
// as the program's login does (frames gathered into batches, written when a
// batch is full and whenever the scan flushes), and keeps nothing else.

#include <string>

#include "server/FrameBatch.h"
#include "server/MessageTypes.h"
#include "server/Napster.h"
#include "sharing/ShareScanner.h"

namespace bench {

class NapsterSink : public ShareScanSink {
public:
    explicit NapsterSink(Napster& napster) : batch(napster) {}
    void Trace(const char*) override {}
    void Log(const char*, unsigned short) override {}
    void EnterSubdirectory() override {}
    void Announce(const std::string& text) override {
        (void)batch.Add(MT_SHARE_FILE, text.data(), text.size());
    }
    void Flush() override { (void)batch.Flush(); }

private:
    FrameBatch batch;
};

} // namespace bench
