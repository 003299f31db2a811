#include "transfer/Listener.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "kits/kernel/OS.h"
#include "kits/net/NetAddress.h"
#include "transfer/PeerProtocol.h"
#include "transfer/RequestCollector.h"
#include "transfer/TransferHost.h"
#include "transfer/TransferPermits.h"
#include "transfer/Upload.h"

namespace {

constexpr size_t kReceiveBuffer = 1024;

// Reads the request; nothing when the peer stayed silent, closed, sent
// neither word or sent too much.
std::optional<PeerRequest> CollectRequest(BNetEndpoint& connection, bigtime_t timeout) {
    RequestCollector collector;
    char buffer[kReceiveBuffer];
    for (;;) {
        if (!connection.IsDataPending(timeout))
            return std::nullopt;
        const int32 got = connection.Receive(buffer, sizeof buffer - 1);
        if (got <= 0)
            return std::nullopt;
        switch (collector.Add(std::string_view(buffer, static_cast<size_t>(got)))) {
        case RequestCollector::Result::NeedMore:
            continue;
        case RequestCollector::Result::Refused:
            return std::nullopt;
        case RequestCollector::Result::Complete:
            return ParsePeerRequest(collector.Request());
        }
    }
}

void ServeGet(TransferHost* host, BNetEndpoint& connection, const PeerRequest& request) {
    host->LogMessage(
        ("Received request from " + request.peer + " To download " + request.fileName).c_str(),
        LOG_STATUS);
    const bool acknowledged = host->UploadPermits().Take(request.peer, request.fileName);
    if (acknowledged && SendAFile(host, &connection, request.fileName.c_str())) {
        host->LogMessage(
            ("Transfer of " + request.fileName + " to " + request.peer + " successful").c_str(),
            LOG_STATUS);
        return;
    }
    host->LogMessage(
        ("An Error Occured While Sending " + request.fileName + " to " + request.peer).c_str(),
        LOG_ERROR);
}

void ServeSend(TransferHost* host, BNetEndpoint& connection, const PeerRequest& request) {
    host->LogMessage(
        ("Received Request from " + request.peer + " To Upload " + request.fileName + " To Us.")
            .c_str(),
        LOG_STATUS);
    if (!host->PushPermits().Take(request.peer, request.fileName)) {
        host->LogMessage(
            ("Refused " + request.fileName + " from " + request.peer + ": no push was asked for")
                .c_str(),
            LOG_ERROR);
        return;
    }
    if (UploadFromUser(host, &connection, request.fileName.c_str(), request.size)) {
        host->LogMessage(
            ("Succesfully Received " + request.fileName + " from " + request.peer).c_str(),
            LOG_STATUS);
        return;
    }
    host->LogMessage(("Incomplete Upload Of " + request.fileName + " from " + request.peer).c_str(),
                     LOG_ERROR);
}

} // namespace

Listener::Listener(TransferHost* host) : host(host) {}

Listener::~Listener() {
    Close();
    std::unique_lock<std::mutex> hold(lock);
    idle.wait(hold, [this] { return serving == 0; });
}

status_t Listener::Bind(int port) {
    const status_t status = endpoint.Bind(port);
    if (status != B_OK || endpoint.InitCheck() != B_OK)
        return status != B_OK ? status : endpoint.InitCheck();
    return endpoint.Listen(5);
}

status_t Listener::Bind(const BNetAddress& address) {
    const status_t status = endpoint.Bind(address);
    if (status != B_OK)
        return status;
    return endpoint.Listen(5);
}

unsigned short Listener::Port() const {
    return endpoint.LocalAddr().Port();
}

void Listener::Run() {
    for (;;) {
        BNetEndpoint* connection = endpoint.Accept(-1);
        if (connection == nullptr) {
            if (endpoint.Socket() < 0)
                return;
            // A failed accept (out of descriptors, say) is retried shortly.
            snooze(10'000);
            continue;
        }
        {
            std::lock_guard<std::mutex> hold(lock);
            if (serving >= kMaxConnections) {
                connection->Send(&kPeerGreeting, 1);
                delete connection;
                continue;
            }
            serving++;
        }
        auto* start = new AcceptStart{this, connection};
        const thread_id thread =
            spawn_thread(DoAccept, "Post-Connection Accept", B_LOW_PRIORITY, start);
        if (thread < 0) {
            delete start;
            delete connection;
            Release();
            continue;
        }
        resume_thread(thread);
    }
}

void Listener::Close() {
    endpoint.Close();
}

int32 Listener::Serving() {
    std::lock_guard<std::mutex> hold(lock);
    return serving;
}

void Listener::Release() {
    std::lock_guard<std::mutex> hold(lock);
    serving--;
    idle.notify_all();
}

void Listener::Serve(BNetEndpoint* taken) {
    std::unique_ptr<BNetEndpoint> connection(taken);
    connection->Send(&kPeerGreeting, 1);
    if (const std::optional<PeerRequest> request =
            CollectRequest(*connection, requestTimeout.load())) {
        if (request->kind == PeerRequest::Kind::Get)
            ServeGet(host, *connection, *request);
        else
            ServeSend(host, *connection, *request);
    }
    connection->Close();
    connection.reset();
    Release();
}

int32 ReceiveLoop(void* data) {
    auto* host = static_cast<TransferHost*>(data);
    Listener listener(host);
    if (listener.Bind(host->DataPort()) != B_OK)
        return 0;
    // The host closes the listener when it shuts down.
    if (!host->AttachListener(&listener))
        return 0;
    listener.Run();
    host->DetachListener(&listener);
    return 0;
}

int32 DoAccept(void* data) {
    std::unique_ptr<AcceptStart> start(static_cast<AcceptStart*>(data));
    start->listener->Serve(start->connection);
    return 0;
}
