#pragma once

#include <atomic>

#include "kits/support/SupportDefs.h"

// The descriptors the transfers hold (peers' connections to the data port,
// pushes and downloads, each with the file it moves), counted against a
// share of the process's descriptor limit, so that the windows, the server
// connection and the files the program keeps always find theirs however
// many connections strangers open or ask for. Room is kept for the user's
// own downloads, which strangers' connections cannot take. Any thread.
class TransferDescriptors {
public:
    // What one transfer holds: its connection and its file.
    static constexpr int32 kPerTransfer = 2;
    // Why a transfer found no room, for the lines that refuse it.
    static constexpr const char* kUsedUp = "The Transfers' Share Of Open Files Is Used Up";

    // Who asks: a stranger (a peer's connection, a push order, an upload
    // request) or the user (a download).
    enum class Whose { Stranger, Own };

    // Half the process's descriptor limit.
    static int32 ShareOfLimit();

    explicit TransferDescriptors(int32 limit = ShareOfLimit()) : limit(limit) {}
    TransferDescriptors(const TransferDescriptors&) = delete;
    TransferDescriptors& operator=(const TransferDescriptors&) = delete;

    // Descriptors counted for one transfer until it goes; empty (false) when
    // they did not fit.
    class Hold {
    public:
        Hold() = default;
        Hold(Hold&& other) noexcept;
        Hold& operator=(Hold&& other) noexcept;
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        explicit operator bool() const { return taken; }

    private:
        friend class TransferDescriptors;
        Hold(TransferDescriptors* from, int32 count) : from(from), count(count), taken(true) {}
        void Release();

        TransferDescriptors* from = nullptr;
        int32 count = 0;
        bool taken = false;
    };

    // Counts count more descriptors when they fit: a stranger's leave the
    // room kept for the user's downloads. From null, every take fits and
    // nothing is counted.
    [[nodiscard]] static Hold Take(TransferDescriptors* from, int32 count,
                                   Whose whose = Whose::Stranger);
    // True when a stranger's transfer of count descriptors would fit now.
    static bool HasRoom(TransferDescriptors* from, int32 count);

    int32 Held() const { return held.load(); }
    int32 Limit() const { return limit.load(); }
    // Holds from now on; what is held already stays held.
    void SetLimit(int32 changed) { limit.store(changed); }

private:
    int32 Ceiling(Whose whose) const;

    std::atomic<int32> limit;
    std::atomic<int32> held{0};
};
