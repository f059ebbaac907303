#include "typea.h"

#include <algorithm>
#include <limits>

namespace sim {

// ---- Common type A state ------------------------------------------------------------------

void TypeACard::setState(State s) {
    if (state_ == State::Active && s != State::Active) {
        endSession();
    }
    state_ = s;
}

Reply TypeACard::authenticate(std::uint8_t, int, const Bytes&) {
    return fail(kWrongCardType);
}
Reply TypeACard::read(int) {
    return fail(kWrongCardType);
}
Reply TypeACard::write(int, const Bytes&) {
    return fail(kWrongCardType);
}
Reply TypeACard::initValue(int, std::int32_t) {
    return fail(kWrongCardType);
}
Reply TypeACard::readValue(int) {
    return fail(kWrongCardType);
}
Reply TypeACard::increment(int, int, std::int32_t) {
    return fail(kWrongCardType);
}
Reply TypeACard::decrement(int, int, std::int32_t) {
    return fail(kWrongCardType);
}
Reply TypeACard::restore(int) {
    return fail(kWrongCardType);
}
Reply TypeACard::transfer(int) {
    return fail(kWrongCardType);
}
Reply TypeACard::writePage(int, const Bytes&) {
    return fail(kWrongCardType);
}

// ---- MIFARE Classic 1K ----------------------------------------------------------------------

namespace {

constexpr std::uint8_t kNone = 0, kA = 1, kB = 2, kAB = 3;

// Data blocks, by C1 C2 C3: read, write, increment, decrement/transfer/restore.
constexpr std::uint8_t kDataAccess[8][4] = {
    {kAB, kAB, kAB, kAB},        // 000
    {kAB, kNone, kNone, kAB},    // 001
    {kAB, kNone, kNone, kNone},  // 010
    {kB, kB, kNone, kNone},      // 011
    {kAB, kB, kNone, kNone},     // 100
    {kB, kNone, kNone, kNone},   // 101
    {kAB, kB, kB, kAB},          // 110
    {kNone, kNone, kNone, kNone},
};

// Trailers, by C1 C2 C3: write key A, read access bits, write access bits, read key B,
// write key B. Key A is never readable.
constexpr std::uint8_t kTrailerAccess[8][5] = {
    {kA, kA, kNone, kA, kA},         // 000
    {kA, kA, kA, kA, kA},            // 001
    {kNone, kA, kNone, kA, kNone},   // 010
    {kB, kAB, kB, kNone, kB},        // 011
    {kB, kAB, kNone, kNone, kB},     // 100
    {kNone, kAB, kB, kNone, kNone},  // 101
    {kNone, kAB, kNone, kNone, kNone},
    {kNone, kAB, kNone, kNone, kNone},
};

bool isTrailer(int block) {
    return block % 4 == 3;
}

bool permits(std::uint8_t who, bool keyB) {
    return (who & (keyB ? kB : kA)) != 0;
}

std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void putLe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

Bytes bigEndianBytes(std::int32_t value) {
    auto v = static_cast<std::uint32_t>(value);
    return Bytes{static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                 static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

}  // namespace

MifareClassic::MifareClassic(Bytes uid, Bytes atqa, std::uint8_t sak,
                             const std::array<Block, kBlocks>& blocks)
    : TypeACard(std::move(uid), std::move(atqa), sak), blocks_(blocks) {}

MifareClassic::Block MifareClassic::defaultTrailer() {
    return Block{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x07,
                 0x80, 0x69, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
}

std::optional<std::array<std::uint8_t, 4>> MifareClassic::decodeAccess(const std::uint8_t* b) {
    std::uint8_t c1 = b[1] >> 4, c2 = b[2] & 0x0F, c3 = b[2] >> 4;
    if ((~b[0] & 0x0F) != c1 || (~b[0] >> 4 & 0x0F) != c2 || (~b[1] & 0x0F) != c3) {
        return std::nullopt;
    }
    std::array<std::uint8_t, 4> bits{};
    for (int i = 0; i < 4; ++i) {
        bits[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>((c1 >> i & 1) << 2 | (c2 >> i & 1) << 1 | (c3 >> i & 1));
    }
    return bits;
}

MifareClassic::Block MifareClassic::valueBlock(std::int32_t value, std::uint8_t address) {
    Block b{};
    auto v = static_cast<std::uint32_t>(value);
    putLe32(&b[0], v);
    putLe32(&b[4], ~v);
    putLe32(&b[8], v);
    b[12] = address;
    b[13] = static_cast<std::uint8_t>(~address);
    b[14] = address;
    b[15] = static_cast<std::uint8_t>(~address);
    return b;
}

std::optional<std::pair<std::int32_t, std::uint8_t>> MifareClassic::decodeValue(const Block& b) {
    std::uint32_t v = le32(&b[0]);
    if (le32(&b[4]) != ~v || le32(&b[8]) != v || b[12] != b[14] || b[13] != b[15] ||
        b[13] != static_cast<std::uint8_t>(~b[12])) {
        return std::nullopt;
    }
    return std::make_pair(static_cast<std::int32_t>(v), b[12]);
}

std::uint8_t MifareClassic::accessOf(int block) const {
    const Block& trailer = blocks_[static_cast<std::size_t>(block / 4) * 4 + 3];
    auto bits = decodeAccess(&trailer[6]);
    // Damaged access bits lock the whole sector, as on the card.
    return bits ? (*bits)[static_cast<std::size_t>(block % 4)] : 7;
}

bool MifareClassic::keyBReadable(int sector) const {
    std::uint8_t c = accessOf(sector * 4 + 3);
    return permits(kTrailerAccess[c][3], false);
}

Reply MifareClassic::authenticate(std::uint8_t keyCommand, int block, const Bytes& key) {
    if ((keyCommand != 0x60 && keyCommand != 0x61) || block < 0 || block >= kBlocks ||
        key.size() != 6) {
        return fail(kBadParameter);
    }
    endSession();
    int sector = block / 4;
    bool keyB = keyCommand == 0x61;
    const Block& trailer = blocks_[static_cast<std::size_t>(sector) * 4 + 3];
    const std::uint8_t* stored = keyB ? &trailer[10] : &trailer[0];
    // A key B that the access bits let anyone read is data, not a key.
    if ((keyB && keyBReadable(sector)) || !std::equal(key.begin(), key.end(), stored)) {
        return fail(kAuthFailed);
    }
    auth_ = Auth{sector, keyB};
    return {};
}

Status MifareClassic::checkData(int block, Op op) const {
    if (block < 0 || block >= kBlocks) {
        return kBadParameter;
    }
    if (!auth_ || auth_->sector != block / 4) {
        return kNotAuthenticated;
    }
    std::uint8_t who = kDataAccess[accessOf(block)][static_cast<int>(op)];
    return permits(who, auth_->keyB) ? kOk : kDenied;
}

Reply MifareClassic::read(int block) {
    if (block < 0 || block >= kBlocks) {
        return fail(kBadParameter);
    }
    if (!isTrailer(block)) {
        Status s = checkData(block, Op::Read);
        if (s != kOk) {
            return fail(s);
        }
        const Block& b = blocks_[static_cast<std::size_t>(block)];
        return Reply{kOk, Bytes(b.begin(), b.end())};
    }
    if (!auth_ || auth_->sector != block / 4) {
        return fail(kNotAuthenticated);
    }
    const Block& t = blocks_[static_cast<std::size_t>(block)];
    std::uint8_t c = accessOf(block);
    Bytes out(16, 0x00);  // key A always reads as zeros
    if (permits(kTrailerAccess[c][1], auth_->keyB)) {
        std::copy(&t[6], &t[10], out.begin() + 6);
    }
    if (permits(kTrailerAccess[c][3], auth_->keyB)) {
        std::copy(&t[10], &t[16], out.begin() + 10);
    }
    return Reply{kOk, out};
}

Reply MifareClassic::write(int block, const Bytes& data) {
    if (block < 0 || block >= kBlocks || data.size() != 16) {
        return fail(kBadParameter);
    }
    if (!auth_ || auth_->sector != block / 4) {
        return fail(kNotAuthenticated);
    }
    if (block == 0) {
        return fail(kDenied);  // the manufacturer block
    }
    Block incoming;
    std::copy(data.begin(), data.end(), incoming.begin());
    if (!isTrailer(block)) {
        Status s = checkData(block, Op::Write);
        if (s != kOk) {
            return fail(s);
        }
        store(block, incoming);
        return {};
    }
    std::uint8_t c = accessOf(block);
    bool keyA = permits(kTrailerAccess[c][0], auth_->keyB);
    bool access = permits(kTrailerAccess[c][2], auth_->keyB);
    bool keyB = permits(kTrailerAccess[c][4], auth_->keyB);
    if (!keyA && !access && !keyB) {
        return fail(kDenied);
    }
    // Inconsistent access bits would make the sector unusable for good: refuse them.
    if (access && !decodeAccess(&incoming[6])) {
        return fail(kDenied);
    }
    Block t = blocks_[static_cast<std::size_t>(block)];
    if (keyA) {
        std::copy(&incoming[0], &incoming[6], &t[0]);
    }
    if (access) {
        std::copy(&incoming[6], &incoming[10], &t[6]);
    }
    if (keyB) {
        std::copy(&incoming[10], &incoming[16], &t[10]);
    }
    store(block, t);
    return {};
}

Reply MifareClassic::initValue(int block, std::int32_t value) {
    if (block < 0 || block >= kBlocks) {
        return fail(kBadParameter);
    }
    if (isTrailer(block) || block == 0) {
        if (!auth_ || auth_->sector != block / 4) {
            return fail(kNotAuthenticated);
        }
        return fail(kDenied);
    }
    Status s = checkData(block, Op::Write);
    if (s != kOk) {
        return fail(s);
    }
    store(block, valueBlock(value, static_cast<std::uint8_t>(block)));
    return {};
}

Reply MifareClassic::readValue(int block) {
    if (block >= 0 && block < kBlocks && isTrailer(block)) {
        return fail(auth_ && auth_->sector == block / 4 ? kNotValue : kNotAuthenticated);
    }
    Status s = checkData(block, Op::Read);
    if (s != kOk) {
        return fail(s);
    }
    auto v = decodeValue(blocks_[static_cast<std::size_t>(block)]);
    if (!v) {
        return fail(kNotValue);
    }
    return Reply{kOk, bigEndianBytes(v->first)};
}

Reply MifareClassic::changeValue(int block, int destination, std::int64_t delta, Op op) {
    if (destination < 0 || destination >= kBlocks) {
        return fail(kBadParameter);
    }
    if (block >= 0 && block < kBlocks && isTrailer(block)) {
        return fail(auth_ && auth_->sector == block / 4 ? kNotValue : kNotAuthenticated);
    }
    Status s = checkData(block, op);
    if (s != kOk) {
        return fail(s);
    }
    auto v = decodeValue(blocks_[static_cast<std::size_t>(block)]);
    if (!v) {
        return fail(kNotValue);
    }
    std::int64_t result = static_cast<std::int64_t>(v->first) + delta;
    if (result < std::numeric_limits<std::int32_t>::min() ||
        result > std::numeric_limits<std::int32_t>::max()) {
        return fail(kOverflow);
    }
    transfer_ = Pending{static_cast<std::int32_t>(result), v->second};
    return transfer(destination);
}

Reply MifareClassic::increment(int block, int destination, std::int32_t value) {
    return changeValue(block, destination, value, Op::Increment);
}

Reply MifareClassic::decrement(int block, int destination, std::int32_t value) {
    return changeValue(block, destination, -static_cast<std::int64_t>(value),
                       Op::DecrementTransferRestore);
}

Reply MifareClassic::restore(int block) {
    if (block >= 0 && block < kBlocks && isTrailer(block)) {
        return fail(auth_ && auth_->sector == block / 4 ? kNotValue : kNotAuthenticated);
    }
    Status s = checkData(block, Op::DecrementTransferRestore);
    if (s != kOk) {
        return fail(s);
    }
    auto v = decodeValue(blocks_[static_cast<std::size_t>(block)]);
    if (!v) {
        return fail(kNotValue);
    }
    transfer_ = Pending{v->first, v->second};
    return {};
}

Reply MifareClassic::transfer(int block) {
    if (block < 0 || block >= kBlocks) {
        return fail(kBadParameter);
    }
    if (!transfer_) {
        return fail(kNoTransfer);
    }
    Pending pending = *transfer_;
    transfer_.reset();
    if (isTrailer(block) || block == 0) {
        return fail(auth_ && auth_->sector == block / 4 ? kDenied : kNotAuthenticated);
    }
    Status s = checkData(block, Op::DecrementTransferRestore);
    if (s != kOk) {
        return fail(s);
    }
    store(block, valueBlock(pending.value, pending.address));
    return {};
}

// ---- MIFARE Ultralight ------------------------------------------------------------------------

MifareUltralight::MifareUltralight(Bytes uid7, Bytes atqa, std::uint8_t sak,
                                   const std::array<Page, kPages>& pages)
    : TypeACard(std::move(uid7), std::move(atqa), sak), pages_(pages) {}

void MifareUltralight::fillSerial(const Bytes& u, std::array<Page, kPages>& pages) {
    // Cascade tag 0x88 enters the first check byte, as the card computes it.
    std::uint8_t bcc0 = static_cast<std::uint8_t>(0x88 ^ u[0] ^ u[1] ^ u[2]);
    std::uint8_t bcc1 = static_cast<std::uint8_t>(u[3] ^ u[4] ^ u[5] ^ u[6]);
    pages[0] = Page{u[0], u[1], u[2], bcc0};
    pages[1] = Page{u[3], u[4], u[5], u[6]};
    pages[2][0] = bcc1;
}

bool MifareUltralight::pageLocked(int page) const {
    std::uint8_t lock0 = pages_[2][2], lock1 = pages_[2][3];
    if (page < 3) {
        return true;  // serial number; page 2's lock bytes are one-time programmable instead
    }
    if (page == 3) {
        return (lock0 & 0x08) != 0;
    }
    if (page < 8) {
        return (lock0 >> page & 1) != 0;
    }
    return (lock1 >> (page - 8) & 1) != 0;
}

Reply MifareUltralight::read(int block) {
    if (block < 0 || block >= kPages) {
        return fail(kBadParameter);
    }
    Bytes out;
    for (int i = 0; i < 4; ++i) {
        const Page& p = pages_[static_cast<std::size_t>((block + i) % kPages)];
        append(out, p);
    }
    return Reply{kOk, out};
}

Reply MifareUltralight::write(int block, const Bytes& data) {
    if (data.size() != 16) {
        return fail(kBadParameter);
    }
    return writePage(block, Bytes(data.begin(), data.begin() + 4));
}

Reply MifareUltralight::writePage(int page, const Bytes& data) {
    if (page < 0 || page >= kPages || data.size() != 4) {
        return fail(kBadParameter);
    }
    if (page < 2) {
        return fail(kDenied);
    }
    Page& p = pages_[static_cast<std::size_t>(page)];
    if (page == 2) {
        // Lock bits only ever go from 0 to 1; the block-lock bits freeze groups of them.
        std::uint8_t old0 = p[2], old1 = p[3];
        std::uint8_t new0 = old0 | data[2], new1 = old1 | data[3];
        if ((old0 & 0x01) != 0) {
            new0 = static_cast<std::uint8_t>((new0 & ~0x08) | (old0 & 0x08));
        }
        if ((old0 & 0x02) != 0) {
            new0 = static_cast<std::uint8_t>((new0 & 0x0F) | (old0 & 0xF0));
            new1 = static_cast<std::uint8_t>((new1 & ~0x03) | (old1 & 0x03));
        }
        if ((old0 & 0x04) != 0) {
            new1 = static_cast<std::uint8_t>((new1 & 0x03) | (old1 & 0xFC));
        }
        p[2] = new0;
        p[3] = new1;
        return {};
    }
    if (pageLocked(page)) {
        return fail(kDenied);
    }
    if (page == 3) {
        for (int i = 0; i < 4; ++i) {
            p[static_cast<std::size_t>(i)] |= data[static_cast<std::size_t>(i)];
        }
        return {};
    }
    std::copy(data.begin(), data.end(), p.begin());
    return {};
}

}  // namespace sim
