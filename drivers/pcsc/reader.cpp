// reader.cpp - presence, power and APDU routing of the two slots.
#include "reader.h"

namespace corvane::ifd {

namespace {

constexpr std::size_t kShortestPsamApdu = 6;  // what Psam_command takes

}  // namespace

// ---- The module ------------------------------------------------------------------------------

bool Reader::ensureOpen() {
    if (!open_) {
        open_ = ops_.open();
        typeB_ = false;
    }
    return open_;
}

void Reader::moduleLost() {
    ops_.close();
    open_ = false;
    cardLeft();
    psam_ = Psam{};
}

void Reader::close() {
    if (open_) {
        ops_.close();
    }
    open_ = false;
    cardLeft();
    psam_ = Psam{};
}

// pcscd does not power down a card that has gone: its state goes here.
void Reader::cardLeft() {
    field_ = Field{};
    session_.authenticated.reset();
    session_.cardLost = false;
}

// ---- The field -------------------------------------------------------------------------------

Reader::Search Reader::search(std::optional<FieldCard>& found) {
    if (typeB_) {
        ops_.fieldToTypeA();
        typeB_ = false;
    }
    const Answer a = ops_.wakeTypeA();
    if (a.result == -2) {
        return Search::ModuleSilent;
    }
    if (a.result == 0) {
        found = typeACard(a.data);
        return found ? Search::Found : Search::None;
    }
    const Answer tag = ops_.inventory();
    if (tag.result == -2) {
        return Search::ModuleSilent;
    }
    if (tag.result == 0 && (found = tagCard(tag.data))) {
        return Search::Found;
    }
    const Answer b = ops_.resetCpuB();
    typeB_ = true;
    if (b.result == -2) {
        return Search::ModuleSilent;
    }
    if (b.result == 0 && (found = typeBCard(b.data))) {
        return Search::Found;
    }
    return Search::None;
}

// The idle, powered storage card answers again; the authentication that the selection ended is
// restored with the key that made it.
bool Reader::stillThere() {
    const FieldCard& card = *field_.card;
    if (card.kind == CardKind::Iso15693) {
        const Answer tag = ops_.inventory();
        if (tag.result == -2) {
            moduleLost();
            return false;
        }
        const auto again = tag.result == 0 ? tagCard(tag.data) : std::nullopt;
        if (!again || again->uid != card.uid) {
            cardLeft();
            return false;
        }
        return true;
    }
    const Answer a = ops_.wakeTypeA();
    if (a.result == -2) {
        moduleLost();
        return false;
    }
    const auto again = a.result == 0 ? typeACard(a.data) : std::nullopt;
    if (!again || again->uid != card.uid) {
        cardLeft();
        return false;
    }
    if (session_.authenticated) {
        const auto& auth = *session_.authenticated;
        if (ops_.authenticate(auth.keyType == 0x61 ? 1 : 0, auth.block, auth.key) != 0) {
            session_.authenticated.reset();
        }
    }
    return true;
}

bool Reader::present(int slot) {
    if (!ensureOpen()) {
        return false;
    }
    if (slot == kPsamSlot) {
        if (!psam_.probed) {
            const Answer on = ops_.psamPowerOn();
            if (on.result == -2) {
                moduleLost();
                return false;
            }
            psam_.probed = true;
            psam_.present = on.result == 0;
            ops_.psamPowerOff();
        }
        return psam_.present;
    }
    if (slot != kFieldSlot) {
        return false;
    }
    if (session_.cardLost) {
        cardLeft();
        return false;
    }
    if (field_.card && field_.powered) {
        if (nowMs_() - field_.lastUseMs < kInUseMs || !isStorage(field_.card->kind)) {
            return true;
        }
        return stillThere();
    }
    std::optional<FieldCard> found;
    switch (search(found)) {
        case Search::ModuleSilent:
            moduleLost();
            return false;
        case Search::None:
            cardLeft();
            return false;
        case Search::Found:
            break;
    }
    if (!field_.card || field_.card->uid != found->uid || field_.card->kind != found->kind) {
        cardLeft();
        field_.card = found;
    }
    return true;
}

// ---- Power -----------------------------------------------------------------------------------

std::optional<Bytes> Reader::activate() {
    FieldCard& card = *field_.card;
    if (card.kind == CardKind::CpuA) {
        // The search selected it; another selection makes sure nothing came between.
        const Answer a = ops_.wakeTypeA();
        const auto again = a.result == 0 ? typeACard(a.data) : std::nullopt;
        if (!again || again->uid != card.uid) {
            return std::nullopt;
        }
        const Answer ats = ops_.resetCpuA();
        if (ats.result != 0) {
            return std::nullopt;
        }
        card.historical = atsHistorical(ats.data);
    } else if (card.kind == CardKind::CpuB) {
        const Answer b = ops_.resetCpuB();
        typeB_ = true;
        const auto again = b.result == 0 ? typeBCard(b.data) : std::nullopt;
        if (!again || again->uid != card.uid) {
            return std::nullopt;
        }
        card.atqb = again->atqb;
    }
    return cardAtr(card);
}

std::optional<Bytes> Reader::powerUp(int slot) {
    if (slot == kPsamSlot) {
        if (!open_ || !psam_.present) {
            return std::nullopt;
        }
        const Answer on = ops_.psamPowerOn();
        if (on.result != 0) {
            return std::nullopt;
        }
        psam_.powered = true;
        psam_.atr = on.data;
        return psam_.atr;
    }
    if (slot != kFieldSlot || !open_ || !field_.card) {
        return std::nullopt;
    }
    session_.authenticated.reset();
    auto atr = activate();
    if (!atr) {
        return std::nullopt;
    }
    field_.powered = true;
    field_.atr = *atr;
    field_.lastUseMs = nowMs_();
    return atr;
}

void Reader::powerDown(int slot) {
    if (slot == kPsamSlot) {
        if (open_ && psam_.powered) {
            ops_.psamPowerOff();
        }
        psam_.powered = false;
        psam_.atr.clear();
        return;
    }
    if (slot == kFieldSlot) {
        field_.powered = false;
        field_.atr.clear();
        session_.authenticated.reset();
    }
}

std::optional<Bytes> Reader::atr(int slot) const {
    if (slot == kPsamSlot && psam_.powered) {
        return psam_.atr;
    }
    if (slot == kFieldSlot && field_.powered) {
        return field_.atr;
    }
    return std::nullopt;
}

// ---- APDUs -----------------------------------------------------------------------------------

std::optional<Bytes> Reader::transmit(int slot, const std::uint8_t* apdu, std::size_t length) {
    if (apdu == nullptr || length == 0) {
        return std::nullopt;
    }
    if (slot == kPsamSlot) {
        if (!open_ || !psam_.powered) {
            return std::nullopt;
        }
        if (length > kMaxApdu) {
            return withSw({}, 0x6700);
        }
        Bytes padded(apdu, apdu + length);
        if (padded.size() < kShortestPsamApdu) {
            padded.resize(kShortestPsamApdu, 0x00);
        }
        Answer answer = ops_.psamApdu(padded);
        if (answer.result != 0) {
            return std::nullopt;
        }
        return std::move(answer.data);
    }
    if (slot != kFieldSlot || !open_ || !field_.card || !field_.powered) {
        return std::nullopt;
    }
    field_.lastUseMs = nowMs_();
    if (auto own = readerCommand(ops_, *field_.card, session_, apdu, length)) {
        return own;
    }
    if (length > kMaxApdu) {
        return withSw({}, 0x6700);
    }
    const Bytes bytes(apdu, apdu + length);
    Answer answer = field_.card->kind == CardKind::CpuA ? ops_.apduA(bytes) : ops_.apduB(bytes);
    if (answer.result != 0) {
        session_.cardLost = true;  // the next poll reports it gone
        return std::nullopt;
    }
    return std::move(answer.data);
}

}  // namespace corvane::ifd
