#pragma once

// The client with no window at all over a scripted server: its seams are
// recorders.

#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/ClientCore.h"
#include "search/SearchResultsSink.h"
#include "services/session/RegistrationPrompt.h"
#include "testing/LogRecorder.h"
#include "testing/ScriptedCoreTest.h"
#include "testing/ScriptedServer.h"

namespace core_test {

using testing_support::Frame;

// Every seam of the core, recording what reaches it. Any thread.
class Recorder : public testing_support::LogRecorder,
                 public SearchResultsSink,
                 public RegistrationPrompt {
public:
    void AddResult(const char* line) override {
        std::lock_guard<std::mutex> hold(lock);
        results.push_back(line);
    }
    void UnlockFind() override { ++unlocks; }
    void AskForRegistration(const char* reason) override {
        std::lock_guard<std::mutex> hold(lock);
        prompts.push_back(reason);
    }

    bool HasLine(const std::string& text, unsigned short kind) { return Has(text, kind); }
    size_t CountResults() {
        std::lock_guard<std::mutex> hold(lock);
        return results.size();
    }
    size_t CountPrompts() {
        std::lock_guard<std::mutex> hold(lock);
        return prompts.size();
    }

    std::vector<std::string> results;
    std::vector<std::string> prompts;
    std::atomic<int> unlocks{0};
};

class ClientCoreTest : public testing_support::ScriptedCoreTest {
protected:
    void SetUp() override {
        SetUpPrefs();
        std::ofstream(share.Path() / "Tune.mp3", std::ios::binary) << std::string(4000, 'x');
        ClientCore::Seams seams;
        seams.log = &recorder;
        seams.results = &recorder;
        seams.registration = &recorder;
        core = MakeCore(seams);
    }

    // Connects and reads the login the core sends.
    std::optional<Frame> ConnectAndReadLogin() {
        core->GetSession().Connect();
        if (!server.Accept())
            return std::nullopt;
        return server.Read();
    }

    Recorder recorder;
    std::unique_ptr<ClientCore> core;
};

} // namespace core_test
