#include "transfer/TransferDescriptors.h"

#include <utility>

#include "kits/kernel/OS.h"
#include "transfer/Download.h"

namespace {

// Kept for the user's downloads: as many as may run at once.
constexpr int32 kOwnRoom = TransferDescriptors::kPerTransfer * kMaxDownloads;

} // namespace

int32 TransferDescriptors::ShareOfLimit() {
    return descriptor_limit() / 2;
}

TransferDescriptors::Hold::Hold(Hold&& other) noexcept
    : from(std::exchange(other.from, nullptr)), count(std::exchange(other.count, 0)),
      taken(std::exchange(other.taken, false)) {}

TransferDescriptors::Hold& TransferDescriptors::Hold::operator=(Hold&& other) noexcept {
    if (this != &other) {
        Release();
        from = std::exchange(other.from, nullptr);
        count = std::exchange(other.count, 0);
        taken = std::exchange(other.taken, false);
    }
    return *this;
}

TransferDescriptors::Hold::~Hold() {
    Release();
}

void TransferDescriptors::Hold::Release() {
    if (from != nullptr)
        from->held.fetch_sub(count);
    from = nullptr;
    count = 0;
    taken = false;
}

int32 TransferDescriptors::Ceiling(Whose whose) const {
    const int32 all = limit.load();
    return whose == Whose::Own ? all : all - kOwnRoom;
}

TransferDescriptors::Hold TransferDescriptors::Take(TransferDescriptors* from, int32 count,
                                                    Whose whose) {
    if (from == nullptr)
        return Hold(nullptr, count);
    const int32 ceiling = from->Ceiling(whose);
    int32 now = from->held.load();
    do {
        if (now + count > ceiling)
            return Hold();
    } while (!from->held.compare_exchange_weak(now, now + count));
    return Hold(from, count);
}

bool TransferDescriptors::HasRoom(TransferDescriptors* from, int32 count) {
    return from == nullptr || from->held.load() + count <= from->Ceiling(Whose::Stranger);
}
