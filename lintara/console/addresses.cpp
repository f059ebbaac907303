// addresses.cpp - the host's addresses as the address edit shows them.
#include "addresses.h"

std::wstring FormatAddresses(const std::vector<Ipv4Bytes>& addresses) {
    std::wstring text;
    for (const Ipv4Bytes& a : addresses) {
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (i != 0) {
                text += L". ";
            }
            text += std::to_wstring(static_cast<unsigned>(a[i]));
            text += L' ';
        }
    }
    return text;
}
