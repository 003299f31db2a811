#pragma once

#include <mutex>
#include <string>

#include "search/SearchCommands.h"
#include "services/downloads/Downloads.h"
#include "services/people/People.h"
#include "services/search/Search.h"
#include "services/session/Session.h"
#include "services/share/Share.h"
#include "services/uploads/Uploads.h"
#include "transfer/BandwidthLimit.h"
#include "transfer/TransferDescriptors.h"
#include "transfer/TransferHost.h"

class BLooper;
class PeopleSink;
class Preferences;
class RegistrationPrompt;
class SearchResultsSink;

// The client without any window: one service per feature, composed here and
// wired to each other, and the order in which they stop. Each service
// registers the server messages it handles with the session's dispatch
// table. The client is what the transfer workers (downloads, uploads, the
// listener, pushes) run with: it answers their questions from the service
// that owns the answer.
class ClientCore : public TransferHost, public SearchCommands {
public:
    // Where the services report. Each must outlive the client.
    struct Seams {
        LogSink* log = nullptr;
        SearchResultsSink* results = nullptr;
        RegistrationPrompt* registration = nullptr;
        TransferWindowFactory* transferWindows = nullptr;
        PeopleSink* people = nullptr;
    };

    // prefs is the program's settings store and must outlive the client.
    // owner is the looper whose thread runs the session's and the share's
    // commands (the main window); its lock is released while they wait for
    // threads. It may be null.
    ClientCore(Preferences& prefs, Seams seams, BLooper* owner);
    ~ClientCore() override;
    ClientCore(const ClientCore&) = delete;
    ClientCore& operator=(const ClientCore&) = delete;

    // The services; any thread (each says where its methods run).
    Session& GetSession() { return session; }
    Search& GetSearch() { return search; }
    Downloads& GetDownloads() { return downloads; }
    Uploads& GetUploads() { return uploads; }
    Share& GetShare() { return share; }
    People& GetPeople() { return people; }

    // Runs on the owner's thread: ends the connection, closes the listener,
    // ends the running downloads and pushes and waits for every thread of
    // the services. Later calls do nothing.
    void Shutdown();

    // SearchCommands; any thread: a query for the search service, a Get
    // for the downloads service.
    void Find(const std::string& query) override { search.Find(query.c_str()); }
    void Get(const std::string& request, const std::string& resultLine,
             const std::vector<std::string>& otherResultLines) override;

    // Any thread: one line to the log sink.
    void LogMessage(const char* text, unsigned short kind) override;
    // Any thread; tests shorten the time-outs with this.
    void SetTimeouts(const TransferTimeouts& changed);
    // Any thread: the settings' upload and download limits hold from now on,
    // for the running transfers too.
    void ApplyLimits();

    // TransferHost; any thread.
    SharedFiles& Shared() override { return share.Files(); }
    TransferPermits& UploadPermits() override { return uploads.UploadPermits(); }
    TransferPermits& PushPermits() override { return uploads.PushPermits(); }
    std::string UserName() override;
    std::string DownloadPath() override;
    int DataPort() override;
    void NotifyServer(unsigned short type) override;
    TransferWindowFactory* TransferWindows() override { return seams.transferWindows; }
    TransferObserver* TransferEvents() override { return uploads.Observers(); }
    TransferObserver* ClaimPush(std::string_view holder, std::string_view fileName,
                                TransferEvent* start) override;
    TransferTimeouts Timeouts() override;
    BandwidthLimit* DownloadLimit() override { return &downloadLimit; }
    BandwidthLimit* UploadLimit() override { return &uploadLimit; }
    TransferDescriptors* Descriptors() override { return &descriptors; }
    void UploadStarted() override { uploads.UploadStarted(); }
    void UploadEnded() override { uploads.UploadEnded(); }
    void DownloadStarted(Download* download) override { downloads.DownloadStarted(download); }
    void DownloadEnded(Download* download, Download::Result result) override {
        downloads.DownloadEnded(download, result);
    }
    [[nodiscard]] bool AttachListener(Listener* listener) override {
        return uploads.AttachListener(listener);
    }
    void DetachListener(Listener* listener) override { uploads.DetachListener(listener); }

private:
    // The log the services write to: the seam's, or nowhere.
    class Log : public LogSink {
    public:
        explicit Log(LogSink* sink) : sink(sink) {}
        void LogMessage(const char* text, unsigned short kind) override {
            if (sink != nullptr)
                sink->LogMessage(text, kind);
        }

    private:
        LogSink* sink;
    };

    Preferences& prefs;
    Seams seams;
    // Shared by every transfer of their direction; no limit until the
    // settings say one.
    BandwidthLimit downloadLimit;
    BandwidthLimit uploadLimit;
    // What the transfers of every kind may hold open; tests lower it.
    TransferDescriptors descriptors;
    Log log;
    std::mutex timeoutsLock;
    TransferTimeouts timeouts;
    bool shutDown = false;
    // In the order they are made: each may use those above it.
    Session session;
    Search search;
    Share share;
    People people;
    Uploads uploads;
    Downloads downloads;
};
