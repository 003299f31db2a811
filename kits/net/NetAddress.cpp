#include "kits/net/NetAddress.h"

#include <cstdio>
#include <cstring>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

BNetAddress::BNetAddress() = default;

BNetAddress::BNetAddress(const char* host, unsigned short port) {
    SetTo(host, port);
}

status_t BNetAddress::SetTo(const char* host, unsigned short port) {
    status_ = B_NO_INIT;
    if (host == nullptr || *host == '\0')
        return status_ = B_BAD_VALUE;
    in_addr address{};
    if (inet_pton(AF_INET, host, &address) != 1) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* results = nullptr;
        if (getaddrinfo(host, nullptr, &hints, &results) != 0 || results == nullptr)
            return status_ = B_NAME_NOT_FOUND;
        address = reinterpret_cast<const sockaddr_in*>(results->ai_addr)->sin_addr;
        freeaddrinfo(results);
    }
    std::memcpy(bytes_, &address.s_addr, sizeof bytes_); // s_addr is in network order
    port_ = port;
    return status_ = B_OK;
}

status_t BNetAddress::SetTo(uint32 addressNumber, unsigned short port) {
    for (int i = 0; i < 4; ++i)
        bytes_[i] = static_cast<uint8>((addressNumber >> (8 * i)) & 0xff);
    port_ = port;
    return status_ = B_OK;
}

status_t BNetAddress::GetAddr(char* host, unsigned short* port) const {
    if (status_ != B_OK)
        return status_;
    if (host != nullptr)
        std::snprintf(host, 16, "%u.%u.%u.%u", bytes_[0], bytes_[1], bytes_[2], bytes_[3]);
    if (port != nullptr)
        *port = port_;
    return B_OK;
}

uint32 BNetAddress::AddressNumber() const {
    uint32 number = 0;
    for (int i = 0; i < 4; ++i)
        number |= static_cast<uint32>(bytes_[i]) << (8 * i);
    return number;
}

bool BNetAddress::operator==(const BNetAddress& other) const {
    return status_ == other.status_ && port_ == other.port_ &&
           std::memcmp(bytes_, other.bytes_, sizeof bytes_) == 0;
}
