#pragma once

#include "kits/support/SupportDefs.h"

// An IPv4 address and port.
class BNetAddress {
public:
    // Uninitialised (B_NO_INIT).
    BNetAddress();
    // See SetTo(host, port).
    BNetAddress(const char* host, unsigned short port = 0);
    BNetAddress(const BNetAddress& other) = default;
    BNetAddress& operator=(const BNetAddress& other) = default;
    ~BNetAddress() = default;

    // host is a name (resolved with the system resolver, IPv4 only) or a
    // dotted address. B_OK, B_BAD_VALUE for nullptr or "", B_NAME_NOT_FOUND
    // when it does not resolve. May block on name look-up.
    status_t SetTo(const char* host, unsigned short port);
    // addressNumber is the address as its four bytes lie in memory in
    // network order, read as a little-endian integer: 1.2.3.4 is
    // 67305985 (1 + 2*256 + 3*65536 + 4*16777216).
    status_t SetTo(uint32 addressNumber, unsigned short port);

    // host gets the dotted address (room for 16 bytes), port the port
    // (host order). Either may be nullptr.
    status_t GetAddr(char* host, unsigned short* port = nullptr) const;
    // The address number as SetTo(uint32, ...) takes it.
    uint32 AddressNumber() const;
    unsigned short Port() const { return port_; }
    status_t InitCheck() const { return status_; }

    bool operator==(const BNetAddress& other) const;

private:
    friend class BNetEndpoint;

    // Network order: bytes_[0] is the first number of the dotted form.
    uint8 bytes_[4] = {0, 0, 0, 0};
    unsigned short port_ = 0;
    status_t status_ = B_NO_INIT;
};
