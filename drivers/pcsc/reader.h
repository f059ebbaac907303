// reader.h - the reader that pcscd sees: slot 0 the card module's RF field, slot 1 its PSAM;
// what is present, powering, and where an APDU goes. No pcscd types here.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "card_ops.h"
#include "protocol.h"

namespace corvane::ifd {

inline constexpr int kFieldSlot = 0;
inline constexpr int kPsamSlot = 1;
inline constexpr int kSlots = 2;

// A card used this recently is in use: presence does not probe it at all.
inline constexpr std::int64_t kInUseMs = 1000;
// The library's request limit for APDUs.
inline constexpr std::size_t kMaxApdu = 249;

// Not thread-safe: its owner runs one call at a time.
class Reader {
public:
    Reader(CardOps& ops, std::function<std::int64_t()> nowMs)
        : ops_(ops), nowMs_(std::move(nowMs)) {}

    // Polled by pcscd. Opens the module if it is not open. A card that is powered and in use is
    // not probed; an idle storage card is selected again and its authentication restored; a
    // processor card that is powered is not probed (a reset would end its session), its loss
    // shows when it stops answering. The PSAM is probed once per opening. A module that does
    // not answer makes both slots absent; it is opened again at the next poll.
    bool present(int slot);
    // The ATR, or nullopt when there is no card to power.
    std::optional<Bytes> powerUp(int slot);
    void powerDown(int slot);
    // The answer with its status word, or nullopt when the card or module did not answer.
    std::optional<Bytes> transmit(int slot, const std::uint8_t* apdu, std::size_t length);
    // The last ATR of a powered card, else nullopt.
    std::optional<Bytes> atr(int slot) const;
    // Closes the module; a later present() opens it again.
    void close();

private:
    struct Field {
        std::optional<FieldCard> card;
        bool powered = false;
        std::int64_t lastUseMs = 0;
        Bytes atr;
    };
    struct Psam {
        bool probed = false;
        bool present = false;
        bool powered = false;
        Bytes atr;
    };
    enum class Search { Found, None, ModuleSilent };

    bool ensureOpen();
    void moduleLost();
    void cardLeft();
    Search search(std::optional<FieldCard>& found);
    bool stillThere();
    std::optional<Bytes> activate();

    CardOps& ops_;
    std::function<std::int64_t()> nowMs_;
    bool open_ = false;
    bool typeB_ = false;  // the field was last switched to type B
    Field field_;
    StorageSession session_;
    Psam psam_;
};

}  // namespace corvane::ifd
