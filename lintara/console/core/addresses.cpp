// addresses.cpp - the host's addresses as the address edit shows them.
#include "addresses.h"

#include <algorithm>

#include "lintara/platform/netplat.h"

std::string FormatAddresses(const std::vector<Ipv4Bytes>& addresses) {
    std::string text;
    for (const Ipv4Bytes& a : addresses) {
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (i != 0) {
                text += ". ";
            }
            text += std::to_string(static_cast<unsigned>(a[i]));
            text += ' ';
        }
    }
    return text;
}

std::string FormatAddresses(const std::vector<Ipv4Bytes>& addresses,
                            const std::vector<Ipv6Bytes>& addresses6) {
    std::string text = FormatAddresses(addresses);
    for (const Ipv6Bytes& a : addresses6) {
        netplat::Address address;
        address.family = netplat::Family::kIpv6;
        std::copy(a.begin(), a.end(), address.bytes.begin());
        text += netplat::AddressText(address);
        text += ' ';
    }
    return text;
}

std::string HostAddressText() {
    return FormatAddresses(hostplat::LocalInterfaceAddresses(),
                           hostplat::LocalInterfaceAddresses6());
}
