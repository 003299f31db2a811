#include "transfer/TransferIds.h"

#include <atomic>

uint64 NextTransferId() {
    static std::atomic<uint64> next{1};
    return next.fetch_add(1);
}
