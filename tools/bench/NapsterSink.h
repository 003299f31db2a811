#pragma once

// A scan sink that announces every file to the index server through napster,
// as the program does, and keeps nothing else.

#include <string>

#include "server/MessageTypes.h"
#include "server/Napster.h"
#include "sharing/ShareScanner.h"

namespace bench {

class NapsterSink : public ShareScanSink {
public:
    explicit NapsterSink(Napster& napster) : napster(napster) {}
    void Trace(const char*) override {}
    void Log(const char*, unsigned short) override {}
    void EnterSubdirectory() override {}
    void Announce(const std::string& text) override {
        (void)napster.SendFrame(MT_SHARE_FILE, text.data(), text.size());
    }

private:
    Napster& napster;
};

} // namespace bench
