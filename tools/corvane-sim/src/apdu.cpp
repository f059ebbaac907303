#include "apdu.h"

#include <algorithm>

namespace sim {

namespace {
constexpr std::size_t kMaxRead = 240;
Bytes sw(std::uint8_t sw1, std::uint8_t sw2) {
    return Bytes{sw1, sw2};
}
}  // namespace

ApduEngine::ApduEngine() : random_(std::random_device{}()) {
    files_[kMasterFile] = {};
}

void ApduEngine::addFile(std::uint16_t fid, Bytes content) {
    files_[fid] = std::move(content);
}

Bytes ApduEngine::process(const Bytes& apdu) {
    if (apdu.size() < 4) {
        return sw(0x67, 0x00);
    }
    std::uint8_t cla = apdu[0], ins = apdu[1], p1 = apdu[2], p2 = apdu[3];
    // Le-only commands arrive from some terminals with one 00 byte behind Le (the PSAM
    // exchange takes at least 6 bytes); that byte carries nothing.
    bool paddedLe = apdu.size() == 6 && apdu[5] == 0x00;
    if (cla != 0x00) {
        return sw(0x6E, 0x00);
    }
    switch (ins) {
        case 0x84: {  // GET CHALLENGE: case 2, Le random bytes
            if ((apdu.size() != 5 && !paddedLe) || apdu[4] == 0) {
                return sw(0x67, 0x00);
            }
            if (p1 != 0 || p2 != 0) {
                return sw(0x6A, 0x86);
            }
            Bytes out;
            for (int i = 0; i < apdu[4]; ++i) {
                out.push_back(static_cast<std::uint8_t>(random_() & 0xFF));
            }
            out.push_back(0x90);
            out.push_back(0x00);
            return out;
        }
        case 0xA4: {  // SELECT: P1 00/01/02 by identifier, Lc 2
            if (apdu.size() < 5) {
                return sw(0x67, 0x00);
            }
            std::size_t lc = apdu[4];
            if (apdu.size() != 5 + lc && apdu.size() != 6 + lc) {
                return sw(0x67, 0x00);
            }
            if (p1 > 0x02) {
                return sw(0x6A, 0x81);
            }
            if (lc != 2 || (p2 != 0x00 && p2 != 0x0C)) {
                return sw(0x6A, 0x86);
            }
            std::uint16_t fid = static_cast<std::uint16_t>(apdu[5] << 8 | apdu[6]);
            if (files_.count(fid) == 0) {
                return sw(0x6A, 0x82);
            }
            selected_ = fid;
            return sw(0x90, 0x00);
        }
        case 0xB0: {  // READ BINARY of the selected file, offset P1 P2 (15 bits)
            if (apdu.size() != 5 && !paddedLe) {
                return sw(0x67, 0x00);
            }
            // Nothing selected, or the master file: no elementary file to read.
            if (!selected_ || *selected_ == kMasterFile) {
                return sw(0x69, 0x86);
            }
            if ((p1 & 0x80) != 0) {
                return sw(0x6A, 0x81);
            }
            const Bytes& content = files_[*selected_];
            std::size_t offset = static_cast<std::size_t>((p1 << 8) | p2);
            if (offset > content.size()) {
                return sw(0x6B, 0x00);
            }
            std::size_t le = apdu[4] == 0 ? 256 : apdu[4];
            // The module's answer holds 251 bytes: longer reads come back in parts.
            std::size_t n = std::min({le, content.size() - offset, kMaxRead});
            Bytes out(content.begin() + static_cast<std::ptrdiff_t>(offset),
                      content.begin() + static_cast<std::ptrdiff_t>(offset + n));
            if (n < le && n == content.size() - offset && apdu[4] != 0) {
                out.push_back(0x62);  // end of file reached before Le bytes
                out.push_back(0x82);
            } else {
                out.push_back(0x90);
                out.push_back(0x00);
            }
            return out;
        }
        default:
            return sw(0x6D, 0x00);
    }
}

}  // namespace sim
