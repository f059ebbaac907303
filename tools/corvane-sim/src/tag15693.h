// tag15693.h - an ISO/IEC 15693 vicinity tag: 28 blocks of 4 bytes with lock bits, AFI and
// DSFID, the ready / selected / quiet states, and the mandatory and optional commands as the
// tag hears them on the air (request flags, command code, UID least significant byte first).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "bytes.h"

namespace sim {

class Tag15693 {
public:
    static constexpr int kBlocks = 28;
    static constexpr int kBlockSize = 4;
    using Block = std::array<std::uint8_t, kBlockSize>;
    enum class State { Ready, Selected, Quiet };

    // Request flags and the tag's error codes.
    static constexpr std::uint8_t kFlagInventory = 0x04;
    static constexpr std::uint8_t kFlagSelect = 0x10;   // non-inventory requests
    static constexpr std::uint8_t kFlagAddress = 0x20;  // non-inventory requests
    static constexpr std::uint8_t kFlagAfi = 0x10;      // inventory requests
    static constexpr std::uint8_t kFlagOneSlot = 0x20;  // inventory requests
    static constexpr std::uint8_t kFlagOption = 0x40;
    static constexpr std::uint8_t kResponseError = 0x01;
    static constexpr std::uint8_t kErrNotSupported = 0x01;
    static constexpr std::uint8_t kErrFormat = 0x02;
    static constexpr std::uint8_t kErrBlockUnavailable = 0x10;
    static constexpr std::uint8_t kErrAlreadyLocked = 0x11;
    static constexpr std::uint8_t kErrLocked = 0x12;

    // `uid` least significant byte first, as on the air.
    Tag15693(const std::array<std::uint8_t, 8>& uid, std::uint8_t afi, std::uint8_t dsfid);

    // The tag's response (flags byte first), or nothing when the tag keeps silent: a request
    // for another tag, one that its state ignores, stay quiet, or a frame it cannot parse.
    std::optional<Bytes> handle(const Bytes& request);

    const std::array<std::uint8_t, 8>& uid() const { return uid_; }
    State state() const { return state_; }
    std::uint8_t afi() const { return afi_; }
    std::uint8_t dsfid() const { return dsfid_; }
    const Block& block(int n) const { return blocks_[static_cast<std::size_t>(n)]; }
    bool blockLocked(int n) const { return locked_[static_cast<std::size_t>(n)]; }

    // Set-up from the card file.
    void setBlock(int n, const Block& b) { blocks_[static_cast<std::size_t>(n)] = b; }
    void lockBlock(int n) { locked_[static_cast<std::size_t>(n)] = true; }
    void lockAfi() { afiLocked_ = true; }
    void lockDsfid() { dsfidLocked_ = true; }
    void setIcReference(std::uint8_t r) { icReference_ = r; }

    // AFI matching of an inventory: 0 matches every tag, X0 every tag of family X, 0Y
    // subfamily Y of every family, XY only itself.
    static bool afiMatches(std::uint8_t requested, std::uint8_t own);

private:
    std::optional<Bytes> inventory(const Bytes& request);
    Bytes error(std::uint8_t code) const { return Bytes{kResponseError, code}; }
    Bytes readBlocks(int first, int count, bool withSecurity) const;

    std::array<std::uint8_t, 8> uid_;
    std::uint8_t afi_;
    std::uint8_t dsfid_;
    bool afiLocked_ = false;
    bool dsfidLocked_ = false;
    std::uint8_t icReference_ = 0x01;
    std::array<Block, kBlocks> blocks_{};
    std::array<bool, kBlocks> locked_{};
    State state_ = State::Ready;
};

}  // namespace sim
