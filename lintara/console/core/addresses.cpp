// addresses.cpp - the host's addresses as the address edit shows them.
#include "addresses.h"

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
