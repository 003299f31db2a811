#pragma once

#include <string>
#include <vector>

#include "search/SearchCommands.h"
#include "services/downloads/Downloads.h"
#include "services/people/People.h"
#include "services/search/Search.h"
#include "services/session/Session.h"
#include "services/share/Share.h"
#include "services/uploads/TransferServices.h"
#include "services/uploads/Uploads.h"
#include "transfer/TransferTimeouts.h"

class BLooper;
class PeopleSink;
class Preferences;
class RegistrationPrompt;
class SearchResultsSink;
class TransferWindowFactory;

// The client without any window: one service per feature, composed here and
// wired to each other, and the order in which they stop. Each service
// registers the server messages it handles with the session's dispatch
// table. The transfer workers (downloads, uploads, the listener, pushes)
// run with the transfers' host, which answers their questions from the
// service that owns the answer.
class ClientCore : public SearchCommands {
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
    // owner is the looper whose thread runs the services' commands (the
    // program gives the client a looper of its own); its lock is released
    // while they wait for threads. It may be null.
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

    // Any thread; tests shorten the transfers' time-outs with this.
    void SetTimeouts(const TransferTimeouts& changed) { transfers.SetTimeouts(changed); }
    // Any thread: the settings' upload and download limits hold from now on,
    // for the running transfers too.
    void ApplyLimits() { transfers.ApplyLimits(); }
    // Any thread: what the transfer workers run with.
    TransferServices& GetTransfers() { return transfers; }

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

    Log log;
    bool shutDown = false;
    // In the order they are made: each may use those above it (the
    // transfers' host only asks the uploads once workers run).
    Session session;
    Search search;
    Share share;
    People people;
    TransferServices transfers;
    Uploads uploads;
    Downloads downloads;
};
