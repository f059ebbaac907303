// protocol.cpp - ATRs, short APDUs and the reader's own class FF commands.
#include "protocol.h"

#include <algorithm>
#include <iterator>

namespace corvane::ifd {

// ---- Cards in the field ----------------------------------------------------------------------

bool isStorage(CardKind kind) {
    return kind != CardKind::CpuA && kind != CardKind::CpuB;
}

std::optional<CardKind> typeAKind(const Bytes& atqa, std::uint8_t sak) {
    if ((sak & 0x20) != 0) {
        return CardKind::CpuA;  // ISO/IEC 14443-4 compliant, whatever else it emulates
    }
    switch (sak) {
        case 0x08:
        case 0x88:
            return CardKind::Classic1K;
        case 0x18:
            return CardKind::Classic4K;
        case 0x09:
            return CardKind::ClassicMini;
        case 0x00:
            if (atqa == Bytes{0x44, 0x00}) {
                return CardKind::Ultralight;
            }
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

std::optional<FieldCard> typeACard(const Bytes& answer) {
    if (answer.size() < 3) {
        return std::nullopt;
    }
    const std::size_t uidLength = answer.size() - 3;
    if (uidLength != 4 && uidLength != 7 && uidLength != 10) {
        return std::nullopt;
    }
    const Bytes atqa(answer.begin(), answer.begin() + 2);
    const auto kind = typeAKind(atqa, answer[2]);
    if (!kind) {
        return std::nullopt;
    }
    return FieldCard{*kind, Bytes(answer.begin() + 3, answer.end()), {}, {}};
}

std::optional<FieldCard> tagCard(const Bytes& answer) {
    if (answer.size() != 10 || answer[0] != 0x00) {
        return std::nullopt;
    }
    return FieldCard{CardKind::Iso15693, Bytes(answer.begin() + 2, answer.end()), {}, {}};
}

std::optional<FieldCard> typeBCard(const Bytes& atqb) {
    if (atqb.size() < 12 || atqb[0] != 0x50) {
        return std::nullopt;
    }
    return FieldCard{CardKind::CpuB, Bytes(atqb.begin() + 1, atqb.begin() + 5), {}, atqb};
}

Bytes atsHistorical(const Bytes& ats) {
    if (ats.size() < 2 || ats[0] < 2) {
        return {};
    }
    const std::size_t end = std::min<std::size_t>(ats[0], ats.size());
    const std::uint8_t t0 = ats[1];
    std::size_t start = 2;
    for (std::uint8_t present : {0x10, 0x20, 0x40}) {
        if ((t0 & present) != 0) {
            ++start;
        }
    }
    if (start >= end) {
        return {};
    }
    return Bytes(ats.begin() + static_cast<std::ptrdiff_t>(start),
                 ats.begin() + static_cast<std::ptrdiff_t>(end));
}

namespace {

constexpr std::size_t kMaxHistorical = 15;

// 3B, T0 with the count, TD1 80 (T=0 next), TD2 01 (T=1), the historical bytes, TCK.
Bytes atrWithHistorical(const Bytes& historical) {
    const std::size_t count = std::min(historical.size(), kMaxHistorical);
    Bytes atr;
    atr.reserve(5 + count);
    for (std::uint8_t b : {std::uint8_t{0x3B}, static_cast<std::uint8_t>(0x80 | count),
                           std::uint8_t{0x80}, std::uint8_t{0x01}}) {
        atr.push_back(b);
    }
    for (std::size_t i = 0; i < count; ++i) {
        atr.push_back(historical[i]);
    }
    std::uint8_t tck = 0;
    for (std::size_t i = 1; i < atr.size(); ++i) {
        tck ^= atr[i];
    }
    atr.push_back(tck);
    return atr;
}

// The registered application identifier of the storage card names, then the standard and name.
Bytes storageHistorical(std::uint8_t standard, std::uint16_t name) {
    return {0x80,
            0x4F,
            0x0C,
            0xA0,
            0x00,
            0x00,
            0x03,
            0x06,
            standard,
            static_cast<std::uint8_t>(name >> 8),
            static_cast<std::uint8_t>(name & 0xFF),
            0x00,
            0x00,
            0x00,
            0x00};
}

constexpr std::uint8_t kIso14443A3 = 0x03;
constexpr std::uint8_t kIso15693 = 0x0B;

}  // namespace

Bytes cardAtr(const FieldCard& card) {
    switch (card.kind) {
        case CardKind::Classic1K:
            return atrWithHistorical(storageHistorical(kIso14443A3, 0x0001));
        case CardKind::Classic4K:
            return atrWithHistorical(storageHistorical(kIso14443A3, 0x0002));
        case CardKind::ClassicMini:
            return atrWithHistorical(storageHistorical(kIso14443A3, 0x0026));
        case CardKind::Ultralight:
            return atrWithHistorical(storageHistorical(kIso14443A3, 0x0003));
        case CardKind::Iso15693:
            return atrWithHistorical(storageHistorical(kIso15693, 0x0000));
        case CardKind::CpuA:
            return atrWithHistorical(card.historical);
        case CardKind::CpuB: {
            // Application data, protocol info, then MBLI, which only the ATTRIB answer (never
            // delivered by the module) would give: 0.
            Bytes historical(card.atqb.begin() + 5, card.atqb.begin() + 12);
            historical.push_back(0x00);
            return atrWithHistorical(historical);
        }
    }
    return {};
}

// ---- APDUs -----------------------------------------------------------------------------------

std::optional<Apdu> parseShortApdu(const std::uint8_t* bytes, std::size_t length) {
    if (bytes == nullptr || length < 4) {
        return std::nullopt;
    }
    Apdu apdu{bytes[0], bytes[1], bytes[2], bytes[3], {}, std::nullopt};
    auto coded = [](std::uint8_t le) { return le == 0 ? 256u : le; };
    if (length == 4) {
        return apdu;
    }
    if (length == 5) {
        apdu.le = coded(bytes[4]);
        return apdu;
    }
    const std::size_t lc = bytes[4];
    if (lc == 0) {
        return std::nullopt;  // an extended length
    }
    if (length != 5 + lc && length != 6 + lc) {
        return std::nullopt;
    }
    apdu.data.assign(bytes + 5, bytes + 5 + lc);
    if (length == 6 + lc) {
        apdu.le = coded(bytes[5 + lc]);
    }
    return apdu;
}

Bytes withSw(Bytes data, std::uint16_t sw) {
    data.push_back(static_cast<std::uint8_t>(sw >> 8));
    data.push_back(static_cast<std::uint8_t>(sw & 0xFF));
    return data;
}

// ---- Status words ----------------------------------------------------------------------------

namespace {

// The card module's status bytes that mean something here (the simulator's codes; see
// corvane-sim --help).
constexpr std::int32_t kModuleNoCard = 0x01;
constexpr std::int32_t kModuleAuthFailed = 0x02;
constexpr std::int32_t kModuleNotAuthenticated = 0x03;
constexpr std::int32_t kModuleDenied = 0x04;
constexpr std::int32_t kModuleBadParameter = 0x06;
constexpr std::int32_t kModuleWrongCardType = 0x0B;

constexpr std::uint16_t kSwAuthFailed = 0x6300;
constexpr std::uint16_t kSwNoAnswer = 0x6400;
constexpr std::uint16_t kSwWrongLength = 0x6700;
constexpr std::uint16_t kSwIncompatible = 0x6981;
constexpr std::uint16_t kSwNotAllowed = 0x6982;
constexpr std::uint16_t kSwUnsupportedKeyStructure = 0x6986;
constexpr std::uint16_t kSwKeyNumber = 0x6988;
constexpr std::uint16_t kSwKeyLength = 0x6989;
constexpr std::uint16_t kSwKeyNotUsable = 0x698A;
constexpr std::uint16_t kSwNotSupported = 0x6A81;
constexpr std::uint16_t kSwNoSuchBlock = 0x6A82;
constexpr std::uint16_t kSwWrongP1P2 = 0x6A86;
constexpr std::uint16_t kSwUnknownInstruction = 0x6D00;
constexpr std::uint16_t kSwUnknownClass = 0x6E00;
constexpr std::uint16_t kSwUnknown = 0x6F00;

bool cardGone(std::int32_t result) {
    return result == -2 || result == kModuleNoCard;
}

}  // namespace

std::uint16_t statusWord(Operation operation, std::int32_t result) {
    if (result == 0) {
        return kSwOk;
    }
    if (cardGone(result)) {
        return kSwNoAnswer;
    }
    if (result == -1) {
        return kSwWrongLength;
    }
    if (operation == Operation::Authenticate) {
        return kSwAuthFailed;
    }
    switch (result) {
        case kModuleNotAuthenticated:
        case kModuleDenied:
            return kSwNotAllowed;
        case kModuleBadParameter:
            return kSwNoSuchBlock;
        case kModuleWrongCardType:
            return kSwIncompatible;
        case kModuleAuthFailed:
            return kSwAuthFailed;
        default:
            return kSwUnknown;
    }
}

// ---- The reader's own commands ---------------------------------------------------------------

namespace {

struct Context {
    CardOps& ops;
    const FieldCard& card;
    StorageSession& session;
    const Apdu& apdu;
};

Bytes sw(std::uint16_t word) {
    return withSw({}, word);
}

// The bytes of `value` that Le asks for: none asked is all; fewer than there are is refused
// with the count there is, as ISO/IEC 7816-4 asks.
Bytes upToLe(const Bytes& value, std::optional<std::uint32_t> le) {
    if (le && *le < value.size() && *le != 256) {
        return sw(static_cast<std::uint16_t>(0x6C00 | value.size()));
    }
    return withSw(value, kSwOk);
}

Bytes getData(Context& c) {
    if (!c.apdu.data.empty()) {
        return sw(kSwWrongLength);
    }
    if (c.apdu.p2 != 0) {
        return sw(kSwWrongP1P2);
    }
    if (c.apdu.p1 == 0x00) {
        return upToLe(c.card.uid, c.apdu.le);
    }
    if (c.apdu.p1 == 0x01 && c.card.kind == CardKind::CpuA) {
        return upToLe(c.card.historical, c.apdu.le);
    }
    return sw(kSwNotSupported);
}

Bytes loadKeys(Context& c) {
    if (c.apdu.p1 != 0x00) {
        return sw(kSwUnsupportedKeyStructure);  // only card keys in volatile memory
    }
    if (c.apdu.p2 >= kKeySlots) {
        return sw(kSwKeyNumber);
    }
    Key key{};
    if (c.apdu.data.size() != key.size()) {
        return sw(kSwKeyLength);
    }
    std::copy(c.apdu.data.begin(), c.apdu.data.end(), key.begin());
    c.session.keys[c.apdu.p2] = key;
    return sw(kSwOk);
}

bool isClassic(CardKind kind) {
    return kind == CardKind::Classic1K || kind == CardKind::Classic4K ||
           kind == CardKind::ClassicMini;
}

// The highest block a command may address: the card's, or the library's (Classic 0..63).
unsigned lastBlock(CardKind kind) {
    switch (kind) {
        case CardKind::ClassicMini:
            return 19;
        case CardKind::Classic1K:
        case CardKind::Classic4K:
            return 63;
        case CardKind::Ultralight:
            return 15;
        default:
            return 255;
    }
}

Bytes authenticate(Context& c, unsigned block, std::uint8_t keyType, std::uint8_t keyNumber) {
    if (!isClassic(c.card.kind)) {
        return sw(kSwNotSupported);
    }
    if (keyNumber >= kKeySlots) {
        return sw(kSwKeyNumber);
    }
    if ((keyType != 0x60 && keyType != 0x61) || !c.session.keys[keyNumber]) {
        return sw(kSwKeyNotUsable);
    }
    if (block > lastBlock(c.card.kind)) {
        return sw(kSwNoSuchBlock);
    }
    const Key& key = *c.session.keys[keyNumber];
    const auto block8 = static_cast<std::uint8_t>(block);
    const std::int32_t result = c.ops.authenticate(keyType == 0x61 ? 1 : 0, block8, key);
    c.session.authenticated.reset();
    if (result == 0) {
        c.session.authenticated = StorageSession::Authenticated{block8, keyType, key};
    }
    c.session.cardLost = c.session.cardLost || cardGone(result);
    return sw(statusWord(Operation::Authenticate, result));
}

Bytes generalAuthenticate(Context& c) {
    const Bytes& d = c.apdu.data;
    if (c.apdu.p1 != 0 || c.apdu.p2 != 0) {
        return sw(kSwWrongP1P2);
    }
    if (d.size() != 5 || d[0] != 0x01) {
        return sw(kSwWrongLength);
    }
    return authenticate(c, (unsigned{d[1]} << 8) | d[2], d[3], d[4]);
}

// Whether the tag that refused a command is still there: its refusal is a flag, not a removal.
bool tagStillThere(Context& c) {
    const Answer inventory = c.ops.inventory();
    const auto tag = inventory.result == 0 ? tagCard(inventory.data) : std::nullopt;
    const bool there = tag && tag->uid == c.card.uid;
    c.session.cardLost = c.session.cardLost || !there;
    return there;
}

std::size_t blockSize(CardKind kind) {
    return isClassic(kind) ? 16 : 4;
}

Bytes readBinary(Context& c) {
    if (!c.apdu.data.empty()) {
        return sw(kSwWrongLength);
    }
    const unsigned block = (unsigned{c.apdu.p1} << 8) | c.apdu.p2;
    if (block > lastBlock(c.card.kind)) {
        return sw(kSwNoSuchBlock);
    }
    const auto block8 = static_cast<std::uint8_t>(block);
    // An Ultralight read brings four pages: Le may ask for up to 16 bytes.
    const std::size_t most = c.card.kind == CardKind::Ultralight ? 16 : blockSize(c.card.kind);
    std::size_t wanted = blockSize(c.card.kind);
    if (c.apdu.le && *c.apdu.le != 256) {
        if (*c.apdu.le > most) {
            return sw(static_cast<std::uint16_t>(0x6C00 | most));
        }
        wanted = *c.apdu.le;
    }
    Answer answer;
    if (c.card.kind == CardKind::Iso15693) {
        answer = c.ops.readTagBlock(c.card.uid, block8);
        if (answer.result != 0) {
            return sw(tagStillThere(c) ? kSwNoSuchBlock : kSwNoAnswer);
        }
    } else {
        answer = c.ops.readBlock(block8);
        if (answer.result != 0) {
            c.session.cardLost = c.session.cardLost || cardGone(answer.result);
            return sw(statusWord(Operation::Read, answer.result));
        }
    }
    if (answer.data.size() < wanted) {
        return sw(kSwUnknown);
    }
    answer.data.resize(wanted);
    return withSw(std::move(answer.data), kSwOk);
}

Bytes updateBinary(Context& c) {
    const unsigned block = (unsigned{c.apdu.p1} << 8) | c.apdu.p2;
    if (c.apdu.data.size() != blockSize(c.card.kind) || c.apdu.le) {
        return sw(kSwWrongLength);
    }
    if (block > lastBlock(c.card.kind)) {
        return sw(kSwNoSuchBlock);
    }
    const auto block8 = static_cast<std::uint8_t>(block);
    if (c.card.kind == CardKind::Iso15693) {
        const std::int32_t result = c.ops.writeTagBlock(c.card.uid, block8, c.apdu.data);
        if (result == 0) {
            return sw(kSwOk);
        }
        return sw(tagStillThere(c) ? kSwNotAllowed : kSwNoAnswer);
    }
    const std::int32_t result = c.card.kind == CardKind::Ultralight
                                    ? c.ops.writePage(block8, c.apdu.data)
                                    : c.ops.writeBlock(block8, c.apdu.data);
    c.session.cardLost = c.session.cardLost || cardGone(result);
    return sw(statusWord(Operation::Write, result));
}

struct ReaderCommand {
    std::uint8_t ins;
    bool storageOnly;
    Bytes (*run)(Context&);
};

constexpr ReaderCommand kReaderCommands[] = {
    {0xCA, false, getData},   {0x82, true, loadKeys},     {0x86, true, generalAuthenticate},
    {0xB0, true, readBinary}, {0xD6, true, updateBinary},
};

constexpr std::uint8_t kReaderClass = 0xFF;
constexpr std::uint8_t kOldAuthenticate = 0x88;

}  // namespace

std::optional<Bytes> readerCommand(CardOps& ops, const FieldCard& card, StorageSession& session,
                                   const std::uint8_t* raw, std::size_t length) {
    const bool storage = isStorage(card.kind);
    if (raw == nullptr || length < 2 || raw[0] != kReaderClass) {
        if (storage) {
            return sw(length < 4 ? kSwWrongLength : kSwUnknownClass);
        }
        return std::nullopt;
    }
    const std::uint8_t ins = raw[1];
    const auto* row = std::find_if(std::begin(kReaderCommands), std::end(kReaderCommands),
                                   [&](const ReaderCommand& r) { return r.ins == ins; });
    if (ins == kOldAuthenticate && storage) {
        // FF 88 00 block keyType keyNumber: its key type sits where Lc would.
        if (length != 6) {
            return sw(kSwWrongLength);
        }
        if (raw[2] != 0) {
            return sw(kSwNoSuchBlock);
        }
        const Apdu none{};
        Context c{ops, card, session, none};
        return authenticate(c, raw[3], raw[4], raw[5]);
    }
    if (row == std::end(kReaderCommands) || (row->storageOnly && !storage)) {
        if (storage) {
            return sw(kSwUnknownInstruction);
        }
        return std::nullopt;
    }
    const auto apdu = parseShortApdu(raw, length);
    if (!apdu) {
        return sw(kSwWrongLength);
    }
    Context c{ops, card, session, *apdu};
    return row->run(c);
}

}  // namespace corvane::ifd
