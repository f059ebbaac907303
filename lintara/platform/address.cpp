// address.cpp - what of the addresses of either family needs no system: standard C++ only,
// shared by every backend.
#include <algorithm>
#include <utility>

#include "lintara/platform/netplat.h"

namespace netplat {

std::string EndpointText(const Address& address) {
    // Appended piece by piece: GCC 12 at -O3 warns of an overlap in the chained operator+.
    std::string text;
    const bool bBracket = address.family == Family::kIpv6;
    if (bBracket) {
        text.push_back('[');
    }
    text.append(AddressText(address));
    if (bBracket) {
        text.push_back(']');
    }
    text.push_back(':');
    text.append(std::to_string(address.nPort));
    return text;
}

Address AsIpv6(const Address& address) {
    if (address.family != Family::kIpv4) {
        return address;
    }
    Address mapped;
    mapped.family = Family::kIpv6;
    mapped.nPort = address.nPort;
    mapped.bytes[10] = 0xFF;
    mapped.bytes[11] = 0xFF;
    std::copy_n(address.bytes.begin(), 4, mapped.bytes.begin() + 12);
    return mapped;
}

Address AnyAddress(Family family, std::uint16_t nPort) {
    Address a;
    a.family = family;
    a.nPort = nPort;
    return a;
}

std::size_t MaxDatagram(Family family) {
    // 65535 less the UDP header, and for IPv4 less the IPv4 header too (IPv6's is not counted
    // in its payload length).
    return family == Family::kIpv6 ? 65527 : 65507;
}

void OrderResolved(std::vector<Address>* pAddresses) {
    std::vector<Address> ordered;
    ordered.reserve(pAddresses->size());
    for (const Family family : {Family::kIpv4, Family::kIpv6}) {
        for (const Address& a : *pAddresses) {
            if (a.family == family &&
                std::find(ordered.begin(), ordered.end(), a) == ordered.end()) {
                ordered.push_back(a);
            }
        }
    }
    *pAddresses = std::move(ordered);
}

}  // namespace netplat
