#include "transfer/Push.h"

#include <algorithm>

#include "kits/kernel/OS.h"
#include "kits/net/NetAddress.h"
#include "kits/storage/File.h"
#include "transfer/TransferHost.h"
#include "transfer/Upload.h"

namespace {

// An offset reply is a handful of digits; more is no offset.
constexpr size_t kMaxOffsetReply = 20;

// reply as it can be shown in a log line.
std::string Printable(const std::string& reply) {
    std::string text;
    for (char c : reply.substr(0, 40))
        text += (c >= ' ' && c <= '~') ? c : '?';
    return text;
}

} // namespace

Push::Push(TransferHost* host, PushOrder order, std::string path)
    : host(host), order(std::move(order)), path(std::move(path)) {}

void Push::Cancel() {
    cancelled = true;
    endpoint.Close();
}

void Push::Fail(const std::string& reason) {
    host->LogMessage(
        ("Cannot Push " + order.fileName + " To " + order.downloader + ": " + reason).c_str(),
        LOG_ERROR);
}

void Push::Run() {
    BFile file;
    if (file.SetTo(path.c_str(), B_READ_ONLY) != B_OK) {
        host->LogMessage(("Could not open " + path + "for reading").c_str(), LOG_ERROR);
        return;
    }
    off_t fileSize = 0;
    if (file.GetSize(&fileSize) != B_OK || fileSize < 0)
        fileSize = 0;
    const uint64 size = static_cast<uint64>(fileSize);

    host->LogMessage(("Received request from " + order.downloader + " To download " +
                      order.fileName + " (Pushed To It)")
                         .c_str(),
                     LOG_STATUS);
    BNetAddress address;
    address.SetTo(order.address, static_cast<unsigned short>(order.port));
    const std::string where = DottedAddress(order.address) + ":" + std::to_string(order.port);
    // The downloader answers when it greets: the connect and the greeting
    // share one time-out, so one that drops packets is given up on as one
    // that accepts and stays silent.
    const bigtime_t answer = host->Timeouts().pushAnswer;
    const bigtime_t deadline = system_time() + answer;
    const std::string silent = "It Did Not Answer Within " + SecondsText(answer);
    const status_t connected = cancelled ? B_CANCELED : endpoint.Connect(address, answer);
    if (connected != B_OK || cancelled) {
        if (cancelled || connected == B_CANCELED)
            Fail("Cancelled");
        else if (connected == B_TIMED_OUT)
            Fail(silent);
        else
            Fail("No Connection To " + where);
        return;
    }
    char greeting = 0;
    const bigtime_t left = std::max<bigtime_t>(deadline - system_time(), 0);
    if (!endpoint.IsDataPending(left) || endpoint.Receive(&greeting, 1) != 1) {
        Fail(cancelled ? "Cancelled" : silent);
        return;
    }
    const std::string request = FormatSendRequest(host->UserName(), order.fileName, size);
    if (endpoint.Send("SEND", 4) < 0 || endpoint.Send(request.data(), request.size()) < 0) {
        Fail("It Hung Up");
        return;
    }
    uint32_t offset = 0;
    if (!ReadOffset(offset))
        return;
    if (offset > size) {
        Fail("Offset " + std::to_string(offset) + " Lies Past Its End");
        return;
    }

    sending = true;
    switch (SendFileData(host, &endpoint, file, offset, size, order.fileName.c_str())) {
    case TransferOutcome::Complete:
        host->LogMessage(
            ("Transfer of " + order.fileName + " to " + order.downloader + " successful").c_str(),
            LOG_STATUS);
        break;
    case TransferOutcome::Stalled:
        host->LogMessage(
            StalledLine(order.fileName, "To", order.downloader, host->Timeouts().stall).c_str(),
            LOG_ERROR);
        break;
    default:
        host->LogMessage(
            ("An Error Occured While Sending " + order.fileName + " to " + order.downloader)
                .c_str(),
            LOG_ERROR);
        break;
    }
    endpoint.Close();
}

bool Push::ReadOffset(uint32_t& offset) {
    const bigtime_t answer = host->Timeouts().pushAnswer;
    std::string reply;
    char buffer[kMaxOffsetReply + 1];
    // The reply has no end of its own: it is what the downloader sent in
    // one go before it waits for the data.
    bool answered = false;
    while (reply.size() <= kMaxOffsetReply) {
        if (!endpoint.IsDataPending(reply.empty() ? answer : 0))
            break;
        answered = true;
        const int32 got = endpoint.Receive(buffer, sizeof buffer);
        if (got <= 0)
            break;
        reply.append(buffer, static_cast<size_t>(got));
        if (!ParseOffsetReply(reply))
            break;
    }
    if (reply.empty()) {
        if (cancelled)
            Fail("Cancelled");
        else if (answered)
            Fail("It Hung Up");
        else
            Fail("It Did Not Answer Within " + SecondsText(answer));
        return false;
    }
    const std::optional<uint32_t> parsed = ParseOffsetReply(reply);
    if (!parsed) {
        Fail("It Answered \"" + Printable(reply) + "\"");
        return false;
    }
    offset = *parsed;
    return true;
}
