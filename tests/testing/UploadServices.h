#pragma once

// The uploads service over a session the test made, with the share below
// it and the transfer workers' host answering from them, composed and wired
// as the client composes them: the listener starts once the session's loops
// run, and a rescan is waited for once they were joined. No owner looper.

#include "services/session/Session.h"
#include "services/share/Share.h"
#include "services/uploads/TransferServices.h"
#include "services/uploads/Uploads.h"

class LogSink;
class Preferences;
class TransferWindowFactory;

namespace testing_support {

class UploadServices {
public:
    // session, prefs, log and windows (null for none) must outlive the
    // services. Before the session's first Connect.
    UploadServices(Session& session, Preferences& prefs, LogSink& log,
                   TransferWindowFactory* windows = nullptr)
        : session(session), share(session, prefs, log, nullptr),
          transfers(session, share, uploads, prefs, log, windows),
          uploads(session, share, prefs, transfers, log, nullptr) {
        Session::Steps steps;
        steps.loopsStarted = [this] { uploads.StartListener(); };
        steps.loopsJoined = [this] { share.JoinRescan(); };
        session.SetSteps(std::move(steps));
    }
    ~UploadServices() { Stop(); }
    UploadServices(const UploadServices&) = delete;
    UploadServices& operator=(const UploadServices&) = delete;

    // Ends the connection for good, closes the listener and ends the
    // pushes, waiting for every thread, as the client's Shutdown does.
    // Later calls do nothing.
    void Stop() {
        session.Shutdown();
        uploads.Stop();
    }

    Session& session;
    Share share;
    TransferServices transfers;
    Uploads uploads;
};

} // namespace testing_support
