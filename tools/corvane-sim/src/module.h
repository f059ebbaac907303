// module.h - the 13.56 MHz card module with its PSAM slot, and the 125 kHz EM reader: what each
// does with one request (command code and data) and the answer it gives (status and data).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bytes.h"
#include "status.h"
#include "tag15693.h"
#include "typea.h"

namespace sim {

class CardModule {
public:
    void addTypeA(std::unique_ptr<TypeACard> card) { typeA_.push_back(std::move(card)); }
    void addTypeB(Bytes atqb, ApduEngine apdu);
    void setPsam(Bytes atr, ApduEngine apdu);
    void addTag(const Tag15693& tag) { tags_.push_back(tag); }
    bool hasPsam() const { return psam_.has_value(); }

    // Moves every card of `cards` into the field, marked with `origin` (the card file's name),
    // so that removeCards(origin) takes them out again while the module runs. Cards added
    // without an origin stay for good.
    void insertCards(CardModule&& cards, const std::string& origin);
    // Takes the cards marked `origin` out of the field, as a card leaves it; false when none.
    bool removeCards(const std::string& origin);

    Reply handle(std::uint8_t command, const Bytes& data);
    // The module lost its power: every card leaves the field's state, the PSAM is off.
    void powerOff();

    char cardMode() const { return mode_; }
    const std::vector<std::unique_ptr<TypeACard>>& typeA() const { return typeA_; }
    const std::vector<Tag15693>& tags() const { return tags_; }

    static const char* commandName(std::uint8_t command);

private:
    // A row of the command table: a command the module handles itself, or one to the active
    // type A card (the module answers "no card" when none is active).
    struct Entry {
        std::uint8_t code;
        const char* name;
        Reply (CardModule::*onModule)(std::uint8_t command, const Bytes& data);
        Reply (*onCard)(TypeACard& card, const Bytes& data);
    };
    static const Entry kCommands[];
    static const Entry* find(std::uint8_t command);

    TypeACard* activeCard();
    void activate(TypeACard* card);

    Reply hardwareVersion(std::uint8_t command, const Bytes& data);
    Reply modeSwitch(std::uint8_t command, const Bytes& data);
    Reply request(std::uint8_t command, const Bytes& data);
    Reply anticollision(std::uint8_t command, const Bytes& data);
    Reply select(std::uint8_t command, const Bytes& data);
    Reply halt(std::uint8_t command, const Bytes& data);
    Reply resetProcessorCardA(std::uint8_t command, const Bytes& data);
    Reply resetProcessorCardB(std::uint8_t command, const Bytes& data);
    Reply processorCardApdu(std::uint8_t command, const Bytes& data);
    Reply psamPowerOn(std::uint8_t command, const Bytes& data);
    Reply psamPowerOff(std::uint8_t command, const Bytes& data);
    Reply psamApdu(std::uint8_t command, const Bytes& data);
    Reply handle15693(std::uint8_t command, const Bytes& data);
    std::optional<Bytes> broadcast(const Bytes& isoRequest);

    std::vector<std::unique_ptr<TypeACard>> typeA_;
    std::vector<ProcessorCardB> typeB_;
    std::optional<Psam> psam_;
    std::vector<Tag15693> tags_;
    // Beside each card, the name it was inserted under (empty: added without one).
    std::vector<std::string> originA_, originB_, originTags_;
    std::string originPsam_;
    enum class Target { None, TypeA, TypeB };
    Target target_ = Target::None;
    TypeACard* targetA_ = nullptr;
    std::size_t targetB_ = 0;
    char mode_ = 'A';
};

class EmReader {
public:
    static constexpr std::uint8_t kReadId = 0x10;
    static constexpr std::uint8_t kReadRaw = 0x11;

    void setCard(const std::array<std::uint8_t, 5>& id) { id_ = id; }
    bool hasCard() const { return id_.has_value(); }
    Reply handle(std::uint8_t command, const Bytes& data) const;
    // The 64 bits that an EM4100-style card sends: 9 header ones, 10 rows of 4 bits with even
    // row parity, 4 column parity bits, a stop bit; most significant bit first.
    static Bytes rawBits(const std::array<std::uint8_t, 5>& id);

private:
    std::optional<std::array<std::uint8_t, 5>> id_;
};

}  // namespace sim
