/*
 * Decides which peers may fetch a shared file and runs the threads that receive connections and
 * push files out. An upload request that passes the file, slot and descriptor checks earns a
 * permit and an acknowledgement; a push order must spend such a permit before it gets a thread.
 * Running uploads, unspent permits and pushes not yet sending together fill the slots. Stop ends
 * the listener first, then the pushes, and its two stopped flags turn away whatever tries to start
 * later.
 */
#include "services/uploads/Uploads.h"

#include <memory>
#include <string>

#include "kits/app/LooperUnlocked.h"
#include "server/LogSink.h"
#include "server/MessageTypes.h"
#include "server/Napster.h"
#include "services/session/Session.h"
#include "services/share/Share.h"
#include "settings/Preferences.h"
#include "transfer/Listener.h"
#include "transfer/Push.h"
#include "transfer/TransferHost.h"

namespace {

// An address no push may go to: 0.0.0.0 reaches this machine, and
// multicast and broadcast addresses reach no single downloader.
bool IsUnusableAddress(uint32 address) {
    const uint32 first = address & 0xFF;
    return address == 0 || address == 0xFFFFFFFF || first >= 224;
}

} // namespace

Uploads::Uploads(Session& session, Share& share, Preferences& prefs, TransferHost& host,
                 LogSink& log, BLooper* owner)
    : session(session), share(share), prefs(prefs), host(host), log(log), owner(owner) {
    // Both handlers capture this and run on the incoming thread, so an upload request and a push
    // order are never handled at the same time.
    session.Handle(MT_UPLOAD_REQUEST,
                   [this](const char* payload, unsigned short) { BeginUpload(payload); });
    session.Handle(MT_PUSH_INFO,
                   [this](const char* payload, unsigned short) { BeginPush(payload); });
}

Uploads::~Uploads() {
    Stop();
}

void Uploads::BeginUpload(const char* text) {
    session.AssertIncomingThread();
    // A request that cannot be parsed is dropped without a log line or an answer.
    const std::optional<UploadRequest> request = ParseUploadRequest(text);
    if (!request)
        return;
    log.LogMessage(("Upload Request Received For: " + request->fileName + " " + "From: " + " " +
                    request->requester)
                       .c_str(),
                   LOG_STATUS);

    Napster* connection = session.CurrentConnection();
    const std::optional<std::string> path = share.Files().Resolve(request->fileName);
    // The order matters: a missing connection or an unresolved name settles the test before
    // connection or path is dereferenced.
    if (connection == nullptr || !path || !connection->UploadFile(path->c_str())) {
        log.LogMessage(("Error While Attempting To Upload " + request->fileName).c_str(),
                       LOG_ERROR);
        return;
    }
    const int slots = prefs.GetUploadSlots();
    // With 3 slots, one running upload, one unspent permit and one push still connecting make 1 +
    // 1 + 1 = 3, so the next request is told to wait. A setting of 0 refuses every request.
    if (SlotsInUse() >= slots) {
        log.LogMessage(("All " + std::to_string(slots) +
                        " Upload Slots Are Busy: " + std::string(TrimmedName(request->requester)) +
                        " Was Told To Wait For " + request->fileName)
                           .c_str(),
                       LOG_STATUS);
        const std::string limit = FormatUploadLimit(*request, slots);
        (void)connection->SendFrame(MT_UPLOAD_LIMIT, limit.data(), limit.size());
        return;
    }
    // This only asks whether there is room and reserves nothing; a push takes its own hold in
    // BeginPush.
    if (!TransferDescriptors::HasRoom(host.Descriptors(), TransferDescriptors::kPerTransfer)) {
        log.LogMessage((std::string(TransferDescriptors::kUsedUp) + ": " +
                        std::string(TrimmedName(request->requester)) + " Was Told To Wait For " +
                        request->fileName)
                           .c_str(),
                       LOG_STATUS);
        const std::string limit = FormatUploadLimit(*request, slots);
        (void)connection->SendFrame(MT_UPLOAD_LIMIT, limit.data(), limit.size());
        return;
    }
    log.LogMessage(("Upload Of " + request->fileName + " Acknowledged").c_str(), LOG_STATUS);
    // Granted before the 608 leaves, so the requester's GET always finds it.
    uploadPermits.Grant(request->requester, request->fileName);
    const std::string accept = FormatUploadAccept(*request);
    (void)connection->SendFrame(MT_UPLOAD_ACCEPT, accept.data(), accept.size());
}

void Uploads::BeginPush(const char* text) {
    session.AssertIncomingThread();
    const std::optional<PushOrder> order = ParsePushOrder(text);
    if (!order) {
        log.LogMessage((std::string("Refused A Malformed Push Order: ") + text).c_str(), LOG_ERROR);
        return;
    }
    // Each refusal from here on starts with this text. Those after the permit was taken do not
    // give it back, so the peer needs a new acknowledgement.
    const std::string refused = "Refused To Push " + order->fileName + " To " + order->downloader;
    // The acknowledgement is used up here, as a served GET uses it.
    if (!uploadPermits.Take(order->downloader, order->fileName)) {
        log.LogMessage(
            (refused + ": No Upload Of It To " + order->downloader + " Was Acknowledged").c_str(),
            LOG_ERROR);
        return;
    }
    // Resolved again because a rescan may have replaced the shared files since the
    // acknowledgement.
    const std::optional<std::string> path = share.Files().Resolve(order->fileName);
    if (!path) {
        log.LogMessage((refused + ": It Is Not A Shared File").c_str(), LOG_ERROR);
        return;
    }
    if (IsUnusableAddress(order->address)) {
        log.LogMessage(
            (refused + ": Its Address " + DottedAddress(order->address) + " Is Unusable").c_str(),
            LOG_ERROR);
        return;
    }
    // Taken before the thread exists and moved along with the push, so the descriptors stay
    // counted for as long as it runs.
    TransferDescriptors::Hold held =
        TransferDescriptors::Take(host.Descriptors(), TransferDescriptors::kPerTransfer);
    if (!held) {
        log.LogMessage((refused + ": " + TransferDescriptors::kUsedUp).c_str(), LOG_ERROR);
        return;
    }
    StartPush(*order, *path, std::move(held));
}

// An unspent permit counts as a slot, so a request acknowledged a moment ago already narrows the
// room for the next one.
int32 Uploads::SlotsInUse() {
    int32 connecting = 0;
    {
        std::lock_guard<std::mutex> guard(pushesLock);
        // A push counts here only until it starts sending.
        for (const Push* push : runningPushes)
            connecting += push->Sending() ? 0 : 1;
    }
    return runningUploads.load() + static_cast<int32>(uploadPermits.Count()) + connecting;
}

void Uploads::StartPush(PushOrder order, std::string path, TransferDescriptors::Hold held) {
    // Held across the test, the insertion and the start. Stop sets pushesStopped under the same
    // lock, so a push is either listed in time to be cancelled or never started.
    std::lock_guard<std::mutex> guard(pushesLock);
    if (pushesStopped)
        return;
    auto push = std::make_unique<Push>(&host, std::move(order), std::move(path));
    Push* running = push.get();
    // Listed before its thread starts. PushLoop needs the lock to remove it, so the removal cannot
    // come before the insertion.
    runningPushes.insert(running);
    // Its descriptors are counted until its endpoint has gone.
    if (!pushWorkers.Start("Pushing Thread",
                           [this, held = std::move(held), push = std::move(push)]() mutable {
                               // PushLoop takes the pointer out of runningPushes before the push
                               // is destroyed, so Stop never cancels a deleted one.
                               PushLoop(*push);
                               push.reset();
                               held = TransferDescriptors::Hold();
                           }))
        runningPushes.erase(running);
}

void Uploads::PushLoop(Push& push) {
    push.Run();
    std::lock_guard<std::mutex> guard(pushesLock);
    runningPushes.erase(&push);
}

void Uploads::ExpectPush(const std::string& holder, const std::string& fileName,
                         std::optional<uint64> size) {
    // The grant carries the present time and, when it is known, the expected size.
    pushPermits.Grant(holder, fileName, TransferPermits::Clock::now(), size);
}

void Uploads::StartListener() {
    // A thread not yet joined is not started twice, and a port of 0 or less means no listener.
    if (receiveThread.Joinable() || prefs.GetDataPort() <= 0)
        return;
    (void)receiveThread.Start("Remote Thread", [this] { ReceiveLoop(host); });
}

bool Uploads::AttachListener(Listener* started) {
    std::lock_guard<std::mutex> guard(listenerLock);
    // Stop sets this flag under the same lock, so a listener is either attached in time for Stop
    // to close it or refused here.
    if (listenerStopped)
        return false;
    listener = started;
    return true;
}

void Uploads::DetachListener(Listener* ended) {
    std::lock_guard<std::mutex> guard(listenerLock);
    // Only the attached listener clears the pointer; one that ends late leaves its successor in
    // place.
    if (listener == ended)
        listener = nullptr;
}

void Uploads::Stop() {
    {
        std::lock_guard<std::mutex> guard(listenerLock);
        // Stopped already: every thread was joined, and the owner may be gone.
        if (listenerStopped)
            return;
        listenerStopped = true;
        if (listener != nullptr)
            listener->Close();
    }
    {
        LooperUnlocked unlocked(owner);
        // Joined after the listener was closed and with listenerLock released, as a DetachListener
        // call from that thread needs the lock.
        receiveThread.Join();
    }
    {
        std::lock_guard<std::mutex> guard(pushesLock);
        // From here StartPush refuses new work, so the loop below reaches every push still listed.
        pushesStopped = true;
        pushWorkers.Stop();
        for (Push* push : runningPushes)
            push->Cancel();
    }
    // The join comes after pushesLock is released: each PushLoop takes that lock to leave the set,
    // and waiting while holding it would deadlock.
    LooperUnlocked unlocked(owner);
    pushWorkers.JoinAll();
}
