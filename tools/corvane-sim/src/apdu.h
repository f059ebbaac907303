// apdu.h - a small ISO/IEC 7816-4 command interpreter: the processor cards and the PSAM.
// Knows GET CHALLENGE, SELECT by file identifier and READ BINARY; anything else is 6D 00.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <random>

#include "bytes.h"

namespace sim {

class ApduEngine {
public:
    static constexpr std::uint16_t kMasterFile = 0x3F00;  // a directory: READ BINARY gives 69 86

    ApduEngine();
    // Transparent files by identifier; 3F00 (the master file) is always there.
    void addFile(std::uint16_t fid, Bytes content);
    // The response: data, then SW1 SW2.
    Bytes process(const Bytes& apdu);
    // A reset or power cycle forgets the selection.
    void reset() { selected_.reset(); }

private:
    std::map<std::uint16_t, Bytes> files_;
    std::optional<std::uint16_t> selected_;
    std::mt19937 random_;
};

}  // namespace sim
