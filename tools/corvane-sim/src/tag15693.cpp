/*
 * Simulates one ISO/IEC 15693 tag that takes whole requests and gives whole answers, both without
 * a CRC. handle() first decides from the flags, the UID and the tag's state whether the request
 * concerns this tag; an empty optional means that the tag stays silent. It then checks the
 * parameters and carries out the command, while requests with the inventory flag go to inventory()
 * instead. The state (Ready, Quiet or Selected) lasts between requests and steers which later ones
 * are heard. Lock flags for AFI, DSFID and blocks make later writes fail.
 */
#include "tag15693.h"

#include <algorithm>

namespace sim {

Tag15693::Tag15693(const std::array<std::uint8_t, 8>& uid, std::uint8_t afi, std::uint8_t dsfid)
    : uid_(uid), afi_(afi), dsfid_(dsfid) {}

// A zero half in the request stands for any value. 0x30 matches 0x35 and 0x3A by the high half,
// 0x05 matches 0x35 by the low half, 0x35 matches only itself, and 0x00 matches each tag.
bool Tag15693::afiMatches(std::uint8_t requested, std::uint8_t own) {
    if (requested == 0) {
        return true;
    }
    if ((requested & 0x0F) == 0) {
        return (requested & 0xF0) == (own & 0xF0);
    }
    if ((requested & 0xF0) == 0) {
        return (requested & 0x0F) == (own & 0x0F);
    }
    return requested == own;
}

std::optional<Bytes> Tag15693::inventory(const Bytes& r) {
    // flags, 0x01, [AFI], mask length in bits, mask bytes
    std::size_t pos = 2;
    std::uint8_t flags = r[0];
    // A quiet tag takes no part in inventories, which lets a host silence the tags it has found
    // and look for the rest.
    if (state_ == State::Quiet) {
        return std::nullopt;
    }
    if ((flags & kFlagAfi) != 0) {
        if (r.size() <= pos) {
            return std::nullopt;
        }
        if (!afiMatches(r[pos], afi_)) {
            return std::nullopt;
        }
        ++pos;
    }
    if (r.size() <= pos) {
        return std::nullopt;
    }
    std::size_t maskBits = r[pos++];
    // The limit of 64 keeps the comparison inside the 8-byte UID. The mask must fill exactly the
    // rounded-up number of bytes, so 12 bits need two; a missing or surplus byte leaves the tag
    // silent.
    if (maskBits > 64 || r.size() != pos + (maskBits + 7) / 8) {
        return std::nullopt;
    }
    for (std::size_t bit = 0; bit < maskBits; ++bit) {
        // Bits are compared from the lowest of each byte, in the order in which uid_ is stored. A
        // 4-bit mask of 0x04 fits a UID whose first byte is 0xE4 or 0x14, but not 0x45.
        bool want = (r[pos + bit / 8] >> (bit % 8) & 1) != 0;
        bool have = (uid_[bit / 8] >> (bit % 8) & 1) != 0;
        if (want != have) {
            return std::nullopt;
        }
    }
    Bytes out{0x00, dsfid_};
    append(out, uid_);
    return out;
}

// The caller must have checked that first + count stays within kBlocks, as the range is not tested
// here. With withSecurity each block's data is preceded by its lock byte.
Bytes Tag15693::readBlocks(int first, int count, bool withSecurity) const {
    Bytes out{0x00};
    for (int n = first; n < first + count; ++n) {
        if (withSecurity) {
            out.push_back(blockLocked(n) ? 0x01 : 0x00);
        }
        const Block& b = block(n);
        append(out, b);
    }
    return out;
}

std::optional<Bytes> Tag15693::handle(const Bytes& r) {
    if (r.size() < 2) {
        return std::nullopt;
    }
    std::uint8_t flags = r[0], command = r[1];
    // Tested before the other flags because, in the standard, some flag bits mean something else
    // when the inventory flag is set: the AFI and slot flags take the place of select and address.
    if ((flags & kFlagInventory) != 0) {
        return command == 0x01 ? inventory(r) : std::nullopt;
    }
    bool addressed = (flags & kFlagAddress) != 0;
    bool selectedOnly = (flags & kFlagSelect) != 0;
    std::size_t pos = 2;
    if (addressed) {
        if (r.size() < 10) {
            return std::nullopt;
        }
        bool mine = std::equal(uid_.begin(), uid_.end(), r.begin() + 2);
        if (!mine) {
            // Selecting another tag takes this one out of the selected state.
            if (command == 0x25 && state_ == State::Selected) {
                state_ = State::Ready;
            }
            return std::nullopt;
        }
        pos = 10;
    }
    // Comes after the UID check, so of several tags only the one addressed reports the
    // contradiction.
    if (addressed && selectedOnly) {
        return error(kErrFormat);
    }
    if (selectedOnly && state_ != State::Selected) {
        return std::nullopt;
    }
    // Being quiet blocks just the unaddressed requests. With its UID the tag still answers and can
    // be selected or reset to ready.
    if (!addressed && !selectedOnly && state_ == State::Quiet) {
        return std::nullopt;
    }
    const std::size_t params = r.size() - pos;
    // Indexes the parameters without a bounds check, so each case below compares `params` with the
    // expected length before it calls this.
    auto p = [&](std::size_t i) { return r[pos + i]; };
    bool option = (flags & kFlagOption) != 0;

    switch (command) {
        case 0x02:  // stay quiet: addressed only, never answered
            if (addressed && params == 0) {
                state_ = State::Quiet;
            }
            return std::nullopt;
        case 0x20:  // read single block
            if (params != 1) {
                return error(kErrFormat);
            }
            if (p(0) >= kBlocks) {
                return error(kErrBlockUnavailable);
            }
            return readBlocks(p(0), 1, option);
        case 0x21: {  // write single block
            if (params != 1 + kBlockSize) {
                return error(kErrFormat);
            }
            if (p(0) >= kBlocks) {
                return error(kErrBlockUnavailable);
            }
            if (blockLocked(p(0))) {
                return error(kErrLocked);
            }
            Block b;
            // The length check above leaves exactly kBlockSize bytes after the block number, so
            // copying to the end of the request fills the block and no more.
            std::copy(r.begin() + static_cast<std::ptrdiff_t>(pos + 1), r.end(), b.begin());
            setBlock(p(0), b);
            return Bytes{0x00};
        }
        case 0x22:  // lock block
            if (params != 1) {
                return error(kErrFormat);
            }
            if (p(0) >= kBlocks) {
                return error(kErrBlockUnavailable);
            }
            if (blockLocked(p(0))) {
                return error(kErrAlreadyLocked);
            }
            lockBlock(p(0));
            return Bytes{0x00};
        case 0x23:    // read multiple blocks: first, count - 1
        case 0x2C: {  // get multiple block security status: first, count - 1
            if (params != 2) {
                return error(kErrFormat);
            }
            // Computed as int, because a count byte of 0xFF means 256 blocks and would wrap to 0
            // in a byte. First 2 with count byte 3 covers blocks 2 to 5, and a range that runs
            // past the last block is refused as a whole.
            int first = p(0), count = p(1) + 1;
            if (first + count > kBlocks) {
                return error(kErrBlockUnavailable);
            }
            if (command == 0x23) {
                return readBlocks(first, count, option);
            }
            Bytes out{0x00};
            for (int n = first; n < first + count; ++n) {
                out.push_back(blockLocked(n) ? 0x01 : 0x00);
            }
            return out;
        }
        case 0x24: {  // write multiple blocks: first, count - 1, data
            if (params < 2) {
                return error(kErrFormat);
            }
            int first = p(0), count = p(1) + 1;
            if (params != 2 + static_cast<std::size_t>(count) * kBlockSize) {
                return error(kErrFormat);
            }
            if (first + count > kBlocks) {
                return error(kErrBlockUnavailable);
            }
            // All locks are checked before the first write, so one locked block in the range
            // leaves the others unchanged too.
            for (int n = first; n < first + count; ++n) {
                if (blockLocked(n)) {
                    return error(kErrLocked);  // nothing written
                }
            }
            for (int i = 0; i < count; ++i) {
                Block b;
                auto from = r.begin() +
                            static_cast<std::ptrdiff_t>(pos + 2 + 4 * static_cast<std::size_t>(i));
                std::copy(from, from + kBlockSize, b.begin());
                setBlock(first + i, b);
            }
            return Bytes{0x00};
        }
        case 0x25:  // select
            // Selecting needs a UID, otherwise several tags could become selected at once. It also
            // works on a quiet tag, which then leaves the quiet state.
            if (!addressed || params != 0) {
                return error(kErrFormat);
            }
            state_ = State::Selected;
            return Bytes{0x00};
        case 0x26:  // reset to ready
            if (params != 0) {
                return error(kErrFormat);
            }
            // Ends both the quiet and the selected state. A quiet tag gets this far only when the
            // request carries its UID.
            state_ = State::Ready;
            return Bytes{0x00};
        case 0x27:  // write AFI
        case 0x29:  // write DSFID
            if (params != 1) {
                return error(kErrFormat);
            }
            // AFI and DSFID have separate locks, so the command code picks the lock here and the
            // field to write below.
            if (command == 0x27 ? afiLocked_ : dsfidLocked_) {
                return error(kErrLocked);
            }
            (command == 0x27 ? afi_ : dsfid_) = p(0);
            return Bytes{0x00};
        case 0x28:  // lock AFI
        case 0x2A:  // lock DSFID
        {
            if (params != 0) {
                return error(kErrFormat);
            }
            // Taken by reference so that the assignment below changes the member itself. Locking
            // twice is an error, and no command here clears a lock.
            bool& lock = command == 0x28 ? afiLocked_ : dsfidLocked_;
            if (lock) {
                return error(kErrAlreadyLocked);
            }
            lock = true;
            return Bytes{0x00};
        }
        case 0x2B: {  // get system information
            if (params != 0) {
                return error(kErrFormat);
            }
            Bytes out{0x00, 0x0F};  // DSFID, AFI, memory size and IC reference follow
            append(out, uid_);
            out.push_back(dsfid_);
            out.push_back(afi_);
            // Block count and block size are sent less one, so a 4-byte block is reported as 3.
            out.push_back(kBlocks - 1);
            out.push_back(kBlockSize - 1);
            out.push_back(icReference_);
            return out;
        }
        default:
            return error(kErrNotSupported);
    }
}

}  // namespace sim
