// typea.h - ISO/IEC 14443 type A cards in the field: MIFARE Classic 1K, MIFARE Ultralight and
// a type A processor card. The card module drives them through the state of ISO/IEC 14443-3
// (idle, ready, active, halted) and the operations below.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "apdu.h"
#include "bytes.h"
#include "status.h"

namespace sim {

class TypeACard {
public:
    enum class State { Idle, Ready, Active, Halted };

    TypeACard(Bytes uid, Bytes atqa, std::uint8_t sak)
        : uid_(std::move(uid)), atqa_(std::move(atqa)), sak_(sak) {}
    virtual ~TypeACard() = default;
    TypeACard(const TypeACard&) = delete;
    TypeACard& operator=(const TypeACard&) = delete;

    virtual std::string kind() const = 0;
    const Bytes& uid() const { return uid_; }
    const Bytes& atqa() const { return atqa_; }
    std::uint8_t sak() const { return sak_; }
    State state() const { return state_; }
    // Leaving the active state ends whatever session the card had (authentication, ISO-DEP).
    void setState(State s);

    // Block commands; a card type without them answers kWrongCardType.
    virtual Reply authenticate(std::uint8_t keyCommand, int block, const Bytes& key);
    virtual Reply read(int block);
    virtual Reply write(int block, const Bytes& data);
    virtual Reply initValue(int block, std::int32_t value);
    virtual Reply readValue(int block);
    virtual Reply increment(int block, int destination, std::int32_t value);
    virtual Reply decrement(int block, int destination, std::int32_t value);
    virtual Reply restore(int block);
    virtual Reply transfer(int block);
    virtual Reply writePage(int page, const Bytes& data);
    virtual bool isUltralight() const { return false; }
    virtual bool isProcessorCard() const { return false; }

protected:
    virtual void endSession() {}

private:
    Bytes uid_;
    Bytes atqa_;
    std::uint8_t sak_;
    State state_ = State::Idle;
};

// MIFARE Classic 1K: 16 sectors of 4 blocks of 16 bytes, the last block of each sector its
// trailer (key A, access bits, key B).
class MifareClassic : public TypeACard {
public:
    using Block = std::array<std::uint8_t, 16>;
    static constexpr int kBlocks = 64;

    // Block 0 comes from the caller as everything else; the card file fills it from the UID.
    MifareClassic(Bytes uid, Bytes atqa, std::uint8_t sak,
                  const std::array<Block, kBlocks>& blocks);

    std::string kind() const override { return "MIFARE Classic 1K"; }
    const Block& block(int n) const { return blocks_[static_cast<std::size_t>(n)]; }

    Reply authenticate(std::uint8_t keyCommand, int block, const Bytes& key) override;
    Reply read(int block) override;
    Reply write(int block, const Bytes& data) override;
    Reply initValue(int block, std::int32_t value) override;
    Reply readValue(int block) override;
    Reply increment(int block, int destination, std::int32_t value) override;
    Reply decrement(int block, int destination, std::int32_t value) override;
    Reply restore(int block) override;
    Reply transfer(int block) override;

    // Access bits C1 C2 C3 of the 4 blocks of a sector from trailer bytes 6 to 8, each as
    // C1 << 2 | C2 << 1 | C3; nothing when the inverted copies disagree.
    static std::optional<std::array<std::uint8_t, 4>> decodeAccess(const std::uint8_t* bytes6to8);
    static Block valueBlock(std::int32_t value, std::uint8_t address);
    // The value and address byte of a block in the value-block layout; nothing otherwise.
    static std::optional<std::pair<std::int32_t, std::uint8_t>> decodeValue(const Block& b);
    static Block defaultTrailer();

protected:
    void endSession() override {
        auth_.reset();
        transfer_.reset();
    }

private:
    enum class Op { Read, Write, Increment, DecrementTransferRestore };
    struct Auth {
        int sector;
        bool keyB;
    };

    std::uint8_t accessOf(int block) const;
    bool keyBReadable(int sector) const;
    Status checkData(int block, Op op) const;
    Reply changeValue(int block, int destination, std::int64_t delta, Op op);
    void store(int block, const Block& b) { blocks_[static_cast<std::size_t>(block)] = b; }

    std::array<Block, kBlocks> blocks_;
    std::optional<Auth> auth_;
    struct Pending {
        std::int32_t value;
        std::uint8_t address;
    };
    std::optional<Pending> transfer_;
};

// MIFARE Ultralight: 16 pages of 4 bytes; pages 0 and 1 and bytes 0 and 1 of page 2 hold the
// serial number, bytes 2 and 3 of page 2 the lock bits, page 3 the one-time-programmable bits.
class MifareUltralight : public TypeACard {
public:
    using Page = std::array<std::uint8_t, 4>;
    static constexpr int kPages = 16;

    MifareUltralight(Bytes uid7, Bytes atqa, std::uint8_t sak,
                     const std::array<Page, kPages>& pages);

    std::string kind() const override { return "MIFARE Ultralight"; }
    bool isUltralight() const override { return true; }
    const Page& page(int n) const { return pages_[static_cast<std::size_t>(n)]; }

    // Four pages from `block` on, wrapping after page 15, as the card's READ gives them.
    Reply read(int block) override;
    // The 16-byte write of a Classic block lands its first 4 bytes in the page.
    Reply write(int block, const Bytes& data) override;
    Reply writePage(int page, const Bytes& data) override;

    bool pageLocked(int page) const;
    // Pages 0..2 (serial number, check bytes, lock bytes) as the card file derives them.
    static void fillSerial(const Bytes& uid7, std::array<Page, kPages>& pages);

private:
    std::array<Page, kPages> pages_;
};

// A type A processor card: answers RATS with its ATS and runs APDUs.
class ProcessorCardA : public TypeACard {
public:
    ProcessorCardA(Bytes uid, Bytes atqa, std::uint8_t sak, Bytes ats)
        : TypeACard(std::move(uid), std::move(atqa), sak), ats_(std::move(ats)) {}
    std::string kind() const override { return "type A processor card"; }
    bool isProcessorCard() const override { return true; }
    const Bytes& ats() const { return ats_; }
    ApduEngine& apdu() { return apdu_; }

protected:
    void endSession() override { apdu_.reset(); }

private:
    Bytes ats_;
    ApduEngine apdu_;
};

// A type B processor card (ATQB from the card file) and the PSAM in the contact slot.
struct ProcessorCardB {
    Bytes atqb;
    ApduEngine apdu;
    bool halted = false;
};

struct Psam {
    Bytes atr;
    ApduEngine apdu;
    bool powered = false;
};

}  // namespace sim
