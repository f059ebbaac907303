// addresses.h - the host's addresses as the address edit shows them.
#pragma once

#include <string>
#include <vector>

#include "lintara/platform/host.h"

using Ipv4Bytes = hostplat::Ipv4Bytes;

// Every byte as "%u " with ". " before all but the first byte of an address; the addresses
// back to back: {10,0,0,7} gives "10 . 0 . 0 . 7 ".
std::string FormatAddresses(const std::vector<Ipv4Bytes>& addresses);
