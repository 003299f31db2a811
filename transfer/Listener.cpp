/*
 * Takes in peer connections and carries each from accept to the end of its transfer. ReceiveLoop
 * binds a listener and lends it to the host; Run then decides under lock whether a newcomer gets a
 * place, and DoAccept takes it into Serve on a thread of its own. Serve greets the peer, collects
 * the request, calls Finished, passes the request to ServeGet or ServeSend, and ends with Release.
 * These threads and Close meet in the connections map and its counters, which change under lock
 * alone. Finished must come before Release, which erases the entry Finished reads.
 */
#include "transfer/Listener.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "kits/kernel/OS.h"
#include "kits/net/NetAddress.h"
#include "transfer/RequestCollector.h"
#include "transfer/TransferHost.h"
#include "transfer/TransferPermits.h"
#include "transfer/Upload.h"

namespace {

constexpr size_t kReceiveBuffer = 1024;
// The accept loop wakes at least this often to log the refusal summaries
// that are due, in milliseconds.
constexpr int32 kSummaryTick = 1000;

} // namespace

Listener::Listener(TransferHost* host) : host(host) {
    SetTimeouts(host->Timeouts());
}

// Close wakes the serving threads; the wait then lasts until each has called Release, since up to
// that point they still use the lock, the map and the time-outs of this object.
Listener::~Listener() {
    Close();
    std::unique_lock<std::mutex> hold(lock);
    idle.wait(hold, [this] { return threads == 0; });
}

// The copy is made without the lock, while Run and the serving threads read timeouts without it
// too, so it has to be complete before they start. Run also works out its tick once, and a later
// change would not reach it.
void Listener::SetTimeouts(const TransferTimeouts& changed) {
    timeouts = changed;
    refusals.SetInterval(std::chrono::microseconds(changed.refusalSummary));
}

status_t Listener::Bind(int port) {
    const status_t status = endpoint.Bind(port);
    if (status != B_OK || endpoint.InitCheck() != B_OK)
        return status != B_OK ? status : endpoint.InitCheck();
    return endpoint.Listen(BNetEndpoint::MaxBacklog());
}

status_t Listener::Bind(const BNetAddress& address) {
    const status_t status = endpoint.Bind(address);
    if (status != B_OK)
        return status;
    return endpoint.Listen(BNetEndpoint::MaxBacklog());
}

// Asks the endpoint for its local address instead of remembering what Bind was given.
unsigned short Listener::Port() const {
    return endpoint.LocalAddr().Port();
}

void Listener::Run() {
    // refusalSummary is in microseconds and the tick in milliseconds, hence the division. An
    // interval of 200,000 gives a tick of 200; one of 60,000,000 would give 60,000 and is cut to
    // 1000; one below 1000 divides to 0 and is raised to 1.
    const int32 tick =
        static_cast<int32>(std::clamp<bigtime_t>(timeouts.refusalSummary / 1000, 1, kSummaryTick));
    for (;;) {
        LogRefusalSummaries();
        // Tells a tick that ran out from an accept that failed early. tick * 500 is half the tick
        // in microseconds: with a tick of 1000, a null that comes back in under 500,000 counts as
        // a failure and earns the pause.
        const bigtime_t waited = system_time();
        std::unique_ptr<BNetEndpoint> connection(endpoint.Accept(tick));
        if (connection == nullptr) {
            // A negative socket means the endpoint has been closed, which is how Close ends this
            // loop. With the socket still open, a null leads to another turn.
            if (endpoint.Socket() < 0)
                return;
            // An accept that failed at once (out of descriptors, say) is
            // retried shortly rather than in a busy loop.
            if (system_time() - waited < tick * 500)
                snooze(10'000);
            continue;
        }
        const bigtime_t accepted = system_time();
        const uint32 address = connection->RemoteAddr().AddressNumber();
        std::string refusal;
        {
            std::lock_guard<std::mutex> hold(lock);
            // Close may have run between the accept and this point. It sets closed and walks the
            // map under the same lock, so a connection is either in the map for Close to shut or
            // turned away here; without the check it could be entered after the walk and hold up
            // the destructor.
            if (closed)
                return;
            const auto from = unfinished.find(address);
            const bool crowded = from != unfinished.end() && from->second >= unfinishedPerAddress;
            // Stays empty until the newcomer has its descriptors, from the shared allowance or
            // from an evicted connection, and so doubles as the sign that it was admitted.
            // Eviction is tried in both cases that leave it empty: 64 places held, or places free
            // but the allowance used up.
            TransferDescriptors::Hold held;
            if (crowded) {
                refusal = "Too Many Unfinished Requests From It";
            } else if (threads < kMaxThreads) {
                if (serving < kMaxConnections)
                    held = TransferDescriptors::Take(host->Descriptors(),
                                                     TransferDescriptors::kPerTransfer);
                // The place of one evicted, and its descriptors, go to this one.
                if (!held)
                    held = EvictOldestUnfinished();
                if (!held)
                    refusal = serving >= kMaxConnections ? "Every Place Is Taken"
                                                         : TransferDescriptors::kUsedUp;
            } else {
                // The thread limit counts evicted connections whose threads have not ended yet, so
                // it can be reached with fewer than 64 places held. Evicting one more would free a
                // place but no thread.
                refusal = "Every Place Is Taken";
            }
            if (held) {
                // Entered before the thread starts, so that Finished and Release find the place
                // however soon they are called. With 64 places held, the eviction has lowered
                // serving to 63 and this brings it back to 64, while threads grows by one until
                // the evicted thread ends.
                serving++;
                threads++;
                unfinished[address]++;
                connections.emplace(connection.get(),
                                    Place{address, accepted, true, false, std::move(held)});
            } else if (!crowded) {
                // Greeted first, so that the peer sees an answer and goes.
                connection->Send(&kPeerGreeting, 1);
            }
        }
        // Reached with the lock released, so logging does not hold up the serving threads. The
        // connection is closed before the line is written.
        if (!refusal.empty()) {
            connection.reset();
            const std::string from = DottedAddress(address);
            std::string line = "Refused A Connection From " + from;
            line += ": ";
            line += refusal;
            Refuse(from, line);
            continue;
        }
        // Kept because the lambda takes the connection over. If the thread does not start, this is
        // the key under which the place is filed, and Finished and Release use it for the lookup
        // alone.
        BNetEndpoint* served = connection.get();
        if (!servers.Start("Post-Connection Accept",
                           [this, connection = std::move(connection), address, accepted]() mutable {
                               DoAccept(*this, std::move(connection), address, accepted);
                           })) {
            // The body, and the connection with it, went unrun.
            (void)Finished(served);
            Release(served);
        }
    }
}

// Closing the endpoint comes first and needs no lock, as Run waits in Accept without holding it.
// The destructor calls this again, also after the host has already done so.
void Listener::Close() {
    endpoint.Close();
    std::lock_guard<std::mutex> hold(lock);
    closed = true;
    for (auto& [connection, place] : connections)
        connection->Close();
}

int32 Listener::Serving() {
    std::lock_guard<std::mutex> hold(lock);
    return serving;
}

// Ends what Run entered for the connection; erasing the place also gives up the descriptors it
// still holds. The notification is sent under the lock, so the waiting destructor cannot go on
// before this call has let go of it.
void Listener::Release(BNetEndpoint* connection) {
    std::lock_guard<std::mutex> hold(lock);
    const auto found = connections.find(connection);
    if (found != connections.end()) {
        // EvictOldestUnfinished has already taken an evicted place off serving; lowering it again
        // would let in more than 64. threads drops in both cases.
        if (!found->second.evicted)
            serving--;
        connections.erase(found);
    }
    threads--;
    idle.notify_all();
}

// Settles under the lock who was first, the request or an eviction. Once unfinished is false the
// connection can no longer be evicted; if it was evicted before, the result is true and Serve
// drops the request even when it arrived whole. The count per address is left alone for an evicted
// place, which has been counted down already.
bool Listener::Finished(BNetEndpoint* connection) {
    std::lock_guard<std::mutex> hold(lock);
    const auto found = connections.find(connection);
    if (found == connections.end())
        return false;
    Place& place = found->second;
    if (place.unfinished && !place.evicted) {
        const auto from = unfinished.find(place.address);
        // An address whose count reaches zero is erased, so the map holds just the addresses with
        // a request still open.
        if (from != unfinished.end() && --from->second <= 0)
            unfinished.erase(from);
    }
    place.unfinished = false;
    return place.evicted;
}

// Scans the whole map, which the thread limit keeps to 128 entries. With accept times 500 (request
// whole), 700 and 900 (both not whole), the one from 700 goes. The entry itself stays, marked
// evicted, until its own thread calls Release.
TransferDescriptors::Hold Listener::EvictOldestUnfinished() {
    auto oldest = connections.end();
    for (auto it = connections.begin(); it != connections.end(); ++it) {
        const Place& place = it->second;
        if (place.unfinished && !place.evicted &&
            (oldest == connections.end() || place.accepted < oldest->second.accepted))
            oldest = it;
    }
    if (oldest == connections.end())
        return {};
    Place& place = oldest->second;
    place.evicted = true;
    serving--;
    const auto from = unfinished.find(place.address);
    if (from != unfinished.end() && --from->second <= 0)
        unfinished.erase(from);
    // Wakes its serving thread, which ends; its descriptor is closed now,
    // and it opens no file.
    oldest->first->Close();
    return std::move(place.descriptors);
}

void Listener::Refuse(const std::string& from, const std::string& line) {
    if (refusals.Refused(from))
        host->LogMessage(line.c_str(), LOG_ERROR);
}

// Run calls this at the top of each turn, so summaries come out after a quiet tick as well as
// after an accept.
void Listener::LogRefusalSummaries() {
    for (const std::string& line : refusals.Due())
        host->LogMessage(line.c_str(), LOG_ERROR);
}

// Feeds the collector piece by piece until it has a whole request or refuses. Exactly one half of
// the result is filled: the request, or the reason for the log.
Listener::Collected Listener::CollectRequest(BNetEndpoint& connection, bigtime_t accepted) {
    RequestCollector collector;
    char buffer[kReceiveBuffer];
    const bigtime_t deadline = accepted + timeouts.requestDeadline;
    for (;;) {
        // The deadline is fixed from the accept, while the limit on silence starts anew with each
        // piece. With a deadline of 40 s and a silence limit of 30 s, a peer last heard from at 25
        // s is waited for 15 s more, not 30.
        const bigtime_t left = deadline - system_time();
        if (left <= 0 || !connection.IsDataPending(std::min(left, requestTimeout.load())))
            return {std::nullopt,
                    "Its Request Was Not Complete Within " + SecondsText(timeouts.requestDeadline)};
        const int32 got = connection.Receive(buffer, sizeof buffer - 1);
        if (got <= 0)
            return {std::nullopt, "It Hung Up Before Its Request Was Complete"};
        switch (collector.Add(std::string_view(buffer, static_cast<size_t>(got)))) {
        case RequestCollector::Result::NeedMore:
            continue;
        case RequestCollector::Result::Refused:
            return {std::nullopt, "Its Request Was Neither A GET Nor A SEND"};
        case RequestCollector::Result::Complete:
            if (std::optional<PeerRequest> request = ParsePeerRequest(collector.Request()))
                return {std::move(request), {}};
            return {std::nullopt, "Its Request Was Malformed"};
        }
    }
}

// Sends nothing without an upload permit for this peer and file name. The permit is looked up with
// the peer name as received, spaces included; the trimmed one is for log lines. Success and NoFile
// return early, and the other outcomes share the error line at the end.
void Listener::ServeGet(BNetEndpoint& connection, const PeerRequest& request,
                        const std::string& from) {
    const std::string peer(TrimmedName(request.peer));
    if (!host->UploadPermits().Take(request.peer, request.fileName)) {
        Refuse(from, "Refused To Send " + request.fileName + " To " + peer + " At " + from +
                         ": No Upload Of It To " + peer + " Was Acknowledged");
        return;
    }
    host->LogMessage(
        ("Received request from " + request.peer + " To download " + request.fileName).c_str(),
        LOG_STATUS);
    std::string line;
    switch (SendAFile(host, &connection, request.fileName.c_str(), request.offset)) {
    case TransferOutcome::Complete:
        host->LogMessage(
            ("Transfer of " + request.fileName + " to " + request.peer + " successful").c_str(),
            LOG_STATUS);
        return;
    case TransferOutcome::NoFile:
        return; // "Could not open ..." says why
    case TransferOutcome::BeyondSize:
        line = "Refused To Send " + request.fileName + " To " + peer + ": Offset " +
               std::to_string(request.offset) + " Lies Past Its End";
        break;
    case TransferOutcome::Stalled:
        line = StalledLine(request.fileName, "To", peer, timeouts.stall);
        break;
    case TransferOutcome::Incomplete:
        line = "An Error Occured While Sending " + request.fileName + " to " + request.peer;
        break;
    }
    host->LogMessage(line.c_str(), LOG_ERROR);
}

// Needs a push permit, and the size offered has to agree with what the permit expects. expected is
// filled in by TakeSized and serves the refusal text. As in ServeGet, the outcomes that leave the
// switch set line and are logged as errors.
void Listener::ServeSend(BNetEndpoint& connection, const PeerRequest& request,
                         const std::string& from) {
    std::optional<uint64_t> expected;
    switch (
        host->PushPermits().TakeSized(request.peer, request.fileName, request.size, &expected)) {
    case TransferPermits::Offer::Taken:
        break;
    case TransferPermits::Offer::SizeDiffers:
        // Nothing is kept of a file that is not the one asked for.
        Refuse(from, "Refused " + request.fileName + " from " +
                         std::string(TrimmedName(request.peer)) + " At " + from + ": It Offered " +
                         std::to_string(request.size) + " Bytes Where The Result Said " +
                         std::to_string(expected.value_or(0)));
        return;
    case TransferPermits::Offer::None:
        Refuse(from, "Refused " + request.fileName + " from " +
                         std::string(TrimmedName(request.peer)) + " At " + from +
                         ": no push was asked for");
        return;
    }
    host->LogMessage(
        ("Received Request from " + request.peer + " To Upload " + request.fileName + " To Us.")
            .c_str(),
        LOG_STATUS);
    std::string line;
    switch (UploadFromUser(host, &connection, request.fileName.c_str(), request.size,
                           request.peer.c_str())) {
    case TransferOutcome::Complete:
        host->LogMessage(
            ("Succesfully Received " + request.fileName + " from " + request.peer).c_str(),
            LOG_STATUS);
        return;
    case TransferOutcome::NoFile:
        return; // "Could not create ..." says why
    case TransferOutcome::Stalled:
        line = StalledLine(request.fileName, "From", std::string(TrimmedName(request.peer)),
                           timeouts.stall);
        break;
    case TransferOutcome::BeyondSize:
    case TransferOutcome::Incomplete:
        line = "Incomplete Upload Of " + request.fileName + " from " + request.peer;
        break;
    }
    host->LogMessage(line.c_str(), LOG_ERROR);
}

void Listener::Serve(std::unique_ptr<BNetEndpoint> connection, uint32 address, bigtime_t accepted) {
    connection->Send(&kPeerGreeting, 1);
    const Collected collected = CollectRequest(*connection, accepted);
    // The request is whole (or never will be): the place it held as an
    // unfinished one is free for the next connection from its address.
    const bool evicted = Finished(connection.get());
    const std::string from = DottedAddress(address);
    // Checked before the collected result: eviction closes the socket under CollectRequest, which
    // would then blame the peer for hanging up.
    if (evicted)
        Refuse(from, "Refused A Request From " + from +
                         ": Its Place Went To A Newer Connection Before Its Request Was Complete");
    else if (!collected.request)
        Refuse(from, "Refused A Request From " + from + ": " + collected.refusal);
    else if (collected.request->kind == PeerRequest::Kind::Get)
        ServeGet(*connection, *collected.request, from);
    else
        ServeSend(*connection, *collected.request, from);
    // Closed before Release gives the descriptors back, so that the allowance does not count a
    // socket as free while it is still open.
    connection->Close();
    // The endpoint is the serving thread's own; the listener may go as
    // soon as it has been released.
    Release(connection.get());
}

// The listener lives on this stack frame, so it is detached before it goes out of scope; otherwise
// the host would keep a pointer to a destroyed object. Run is entered only after both Bind and
// AttachListener have succeeded.
void ReceiveLoop(TransferHost& host) {
    Listener listener(&host);
    if (listener.Bind(host.DataPort()) != B_OK)
        return;
    // The host closes the listener when it shuts down.
    if (!host.AttachListener(&listener))
        return;
    listener.Run();
    host.DetachListener(&listener);
}

void DoAccept(Listener& listener, std::unique_ptr<BNetEndpoint> connection, uint32 address,
              bigtime_t accepted) {
    listener.Serve(std::move(connection), address, accepted);
}
