// addresses.h - the host's addresses as the address edit shows them.
#pragma once

#include <string>
#include <vector>

#include "lintara/platform/host.h"

using Ipv4Bytes = hostplat::Ipv4Bytes;
using Ipv6Bytes = hostplat::Ipv6Bytes;

// Every byte as "%u " with ". " before all but the first byte of an address; the addresses
// back to back: {10,0,0,7} gives "10 . 0 . 0 . 7 ".
std::string FormatAddresses(const std::vector<Ipv4Bytes>& addresses);
// The IPv4 addresses as above, then each IPv6 address in its short form and a blank:
// "10 . 0 . 0 . 7 fd00::2 ".
std::string FormatAddresses(const std::vector<Ipv4Bytes>& addresses,
                            const std::vector<Ipv6Bytes>& addresses6);
// The host's addresses as the address edit shows them, IPv4 ones first.
std::string HostAddressText();
