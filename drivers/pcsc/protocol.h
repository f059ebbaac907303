// protocol.h - the PC/SC side of a contactless card: the ATR a reader makes up for it, short
// APDUs, and the class FF commands that a reader answers itself for storage cards.
#pragma once

#include <cstdint>
#include <optional>

#include "card_ops.h"

namespace corvane::ifd {

// ---- Cards in the field ----------------------------------------------------------------------

enum class CardKind : std::uint8_t {
    Classic1K,
    Classic4K,
    ClassicMini,
    Ultralight,
    Iso15693,
    CpuA,  // ISO/IEC 14443-4 type A
    CpuB,  // ISO/IEC 14443-4 type B
};

struct FieldCard {
    CardKind kind;
    Bytes uid;         // as the module reports it; type B: the PUPI
    Bytes historical;  // type A processor card: the historical bytes of its ATS
    Bytes atqb;        // type B: the whole ATQB
};

bool isStorage(CardKind kind);

// The kind a type A card's ATQA and SAK announce; nullopt for a card this reader does not serve.
std::optional<CardKind> typeAKind(const Bytes& atqa, std::uint8_t sak);
// A type A answer of the module (ATQA, SAK, UID of 4, 7 or 10 bytes) as a card; nullopt when
// it is malformed or of a kind not served. A processor card's historical bytes come later.
std::optional<FieldCard> typeACard(const Bytes& answer);
// An inventory answer (flag 00, DSFID, 8 UID bytes); nullopt when malformed or flagged.
std::optional<FieldCard> tagCard(const Bytes& answer);
// An ATQB (50, PUPI 4, application data 4, protocol info 3 or more); nullopt when malformed.
std::optional<FieldCard> typeBCard(const Bytes& atqb);

// The historical bytes of an ATS (TL, T0, the interface bytes T0 announces, then these); empty
// when the ATS is too short for what it announces.
Bytes atsHistorical(const Bytes& ats);
// The ATR of a contactless card: storage cards by standard and card name, processor cards
// from their historical bytes or ATQB. TCK is the XOR of T0 up to the last historical byte.
Bytes cardAtr(const FieldCard& card);

// ---- APDUs -----------------------------------------------------------------------------------

inline constexpr std::size_t kMaxShortData = 255;

struct Apdu {
    std::uint8_t cla = 0, ins = 0, p1 = 0, p2 = 0;
    Bytes data;
    std::optional<std::uint32_t> le;  // 1..256 (a coded 00 is 256)
};

// The four cases of a short APDU; nullopt for anything else (too short, an extended length,
// a body that does not match its Lc).
std::optional<Apdu> parseShortApdu(const std::uint8_t* bytes, std::size_t length);

inline constexpr std::uint16_t kSwOk = 0x9000;
Bytes withSw(Bytes data, std::uint16_t sw);

// ---- The reader's own commands for storage cards ---------------------------------------------

inline constexpr std::size_t kKeySlots = 2;

// What the reader keeps for the card in slot 0 between commands. Keys stay in this memory.
struct StorageSession {
    std::array<std::optional<Key>, kKeySlots> keys;
    struct Authenticated {
        std::uint8_t block;
        std::uint8_t keyType;  // 0x60 key A, 0x61 key B
        Key key;
    };
    std::optional<Authenticated> authenticated;  // the last one that succeeded
    bool cardLost = false;                       // the card stopped answering
};

// Answers a class FF command for `card` (GET DATA for every card; LOAD KEYS, GENERAL
// AUTHENTICATE, READ and UPDATE BINARY for storage cards); nullopt when the command is not one
// of these and belongs to the card. `raw` is the whole command as it came.
std::optional<Bytes> readerCommand(CardOps& ops, const FieldCard& card, StorageSession& session,
                                   const std::uint8_t* raw, std::size_t length);

// A library result as a status word for the storage card operation it came from.
enum class Operation : std::uint8_t { Authenticate, Read, Write };
std::uint16_t statusWord(Operation operation, std::int32_t result);

}  // namespace corvane::ifd
