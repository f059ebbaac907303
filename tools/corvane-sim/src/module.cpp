/*
 * Answers the card module's and the EM reader's requests from simulated cards held in memory.
 * CardModule::handle looks the command code up in kCommands and passes the payload either to a
 * member function or, for card commands, to the one type A card that is active. Request,
 * anticollision and select move type A cards towards that active state, while the processor card
 * resets set target_, which later APDUs follow. The 15693 commands are rewritten as tag requests
 * and offered to the tags in the field. EmReader is separate: it holds at most one ID and returns
 * it plain or as the raw bit stream.
 */
#include "module.h"

#include <algorithm>

#include "frames.h"

namespace sim {

namespace {

bool hasSize(const Bytes& data, std::size_t size) {
    return data.size() == size;
}

// Each byte is widened to unsigned before its shift, because a byte of 0x80 or more shifted by 24
// as a plain int would run into the sign bit. The final cast gives the signed value: FF FF FF FE
// becomes -2, and 00 00 00 64 becomes 100.
std::int32_t readBigEndian32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 24 |
                                     static_cast<std::uint32_t>(p[1]) << 16 |
                                     static_cast<std::uint32_t>(p[2]) << 8 | p[3]);
}

const Bytes kVersion = {'C', 'V', 'S', 'I', 'M', ' ', 'R', 'F', ' ', '1', '.', '0'};

// Request flags of a tag request built from the module's mode byte: 2 = addressed (the UID
// follows), 1 = only the selected tag (unaddressed modes), 4 = the option flag.
std::uint8_t isoFlags(std::uint8_t mode) {
    std::uint8_t f = 0x02;  // high data rate
    // The address bit wins when both low mode bits are set, so mode 3 gives an addressed request.
    // The two flags must not go out together, since the tag answers that combination with a format
    // error.
    if ((mode & 2) != 0) {
        f |= Tag15693::kFlagAddress;
    } else if ((mode & 1) != 0) {
        f |= Tag15693::kFlagSelect;
    }
    if ((mode & 4) != 0) {
        f |= Tag15693::kFlagOption;
    }
    return f;
}

}  // namespace

// No origin is recorded here, so originB_ may be shorter than typeB_ until insertCards or
// removeCards pads it. Code that indexes originB_ has to resize it first.
void CardModule::addTypeB(Bytes atqb, ApduEngine apdu) {
    typeB_.push_back(ProcessorCardB{std::move(atqb), std::move(apdu), false});
}

void CardModule::setPsam(Bytes atr, ApduEngine apdu) {
    psam_ = Psam{std::move(atr), std::move(apdu), false};
}

// The cards are appended, so a current target survives an insertion: targetA_ points at the card
// object, which stays put when the vector of unique_ptr grows, and targetB_ is an index below the
// new entries. Afterwards `cards` holds null type A pointers and must not be used as a field
// again.
void CardModule::insertCards(CardModule&& cards, const std::string& origin) {
    // Entries added without an origin first get an empty one.
    originA_.resize(typeA_.size());
    originB_.resize(typeB_.size());
    originTags_.resize(tags_.size());
    for (auto& card : cards.typeA_) {
        typeA_.push_back(std::move(card));
        originA_.push_back(origin);
    }
    for (auto& card : cards.typeB_) {
        typeB_.push_back(std::move(card));
        originB_.push_back(origin);
    }
    for (auto& tag : cards.tags_) {
        tags_.push_back(tag);
        originTags_.push_back(origin);
    }
    // There is a single PSAM slot, so an incoming PSAM replaces the present one and takes over the
    // origin. Without a PSAM in `cards` the slot and its origin stay as they are.
    if (cards.psam_) {
        psam_ = std::move(cards.psam_);
        originPsam_ = origin;
    }
}

bool CardModule::removeCards(const std::string& origin) {
    // An empty origin marks the cards that were added without a name, so accepting it here would
    // take out exactly those that are meant to stay.
    if (origin.empty()) {
        return false;
    }
    bool removed = false;
    // Pads the list for cards added without an origin, so that originA_[i] exists for each index
    // used below.
    originA_.resize(typeA_.size());
    // Runs from the last index down, because erasing an entry shifts only those behind it, which
    // have been visited already. The condition tests i before decrementing, so an empty list ends
    // at once without wrapping the unsigned index.
    for (std::size_t i = typeA_.size(); i-- > 0;) {
        if (originA_[i] == origin) {
            // The target has to be dropped before the erase destroys the card, or targetA_ would
            // point at freed memory.
            if (targetA_ == typeA_[i].get()) {
                target_ = Target::None;
                targetA_ = nullptr;
            }
            typeA_.erase(typeA_.begin() + static_cast<std::ptrdiff_t>(i));
            originA_.erase(originA_.begin() + static_cast<std::ptrdiff_t>(i));
            removed = true;
        }
    }
    originB_.resize(typeB_.size());
    for (std::size_t i = typeB_.size(); i-- > 0;) {
        if (originB_[i] == origin) {
            // targetB_ is an index, so it must follow the erasures. With target 3, removing card 1
            // moves it to 2; removing card 3 itself clears the target, and the next APDU gets
            // kNotActivated; removing card 5 changes nothing.
            if (target_ == Target::TypeB && targetB_ == i) {
                target_ = Target::None;
            } else if (target_ == Target::TypeB && targetB_ > i) {
                --targetB_;
            }
            typeB_.erase(typeB_.begin() + static_cast<std::ptrdiff_t>(i));
            originB_.erase(originB_.begin() + static_cast<std::ptrdiff_t>(i));
            removed = true;
        }
    }
    originTags_.resize(tags_.size());
    for (std::size_t i = tags_.size(); i-- > 0;) {
        if (originTags_[i] == origin) {
            tags_.erase(tags_.begin() + static_cast<std::ptrdiff_t>(i));
            originTags_.erase(originTags_.begin() + static_cast<std::ptrdiff_t>(i));
            removed = true;
        }
    }
    // A PSAM without an origin is left in its slot, like the cards that have none.
    if (psam_ && !originPsam_.empty() && originPsam_ == origin) {
        psam_.reset();
        originPsam_.clear();
        removed = true;
    }
    return removed;
}

// The cards stay in their lists and only their volatile state is dropped: halted type A cards
// answer a plain request again, APDU sessions start afresh and no processor card is the target.
// The mode letter is kept.
void CardModule::powerOff() {
    for (auto& card : typeA_) {
        card->setState(TypeACard::State::Idle);
    }
    for (auto& card : typeB_) {
        card.halted = false;
        card.apdu.reset();
    }
    for (auto& tag : tags_) {
        // The quiet and selected states do not outlive the field.
        Bytes reset{0x22, 0x26};
        // The request carries the UID because a quiet tag ignores unaddressed requests, so a reset
        // without it would leave that tag quiet. The tag's answer is of no interest here.
        append(reset, tag.uid());
        tag.handle(reset);
    }
    if (psam_) {
        psam_->powered = false;
        psam_->apdu.reset();
    }
    target_ = Target::None;
    targetA_ = nullptr;
}

// activate() leaves no second card active, so the first one found is the one the card commands are
// meant for. The result is null before a selection, after a halt and after a failed
// authentication.
TypeACard* CardModule::activeCard() {
    for (auto& card : typeA_) {
        if (card->state() == TypeACard::State::Active) {
            return card.get();
        }
    }
    return nullptr;
}

// `chosen` must be one of typeA_'s cards and not null. Halted cards are passed over, because
// putting them to idle would let a plain request find them again without a wake-up.
void CardModule::activate(TypeACard* chosen) {
    // Only one card is active; the others drop back to idle as on an unexpected frame.
    for (auto& card : typeA_) {
        if (card.get() != chosen && card->state() != TypeACard::State::Halted) {
            card->setState(TypeACard::State::Idle);
        }
    }
    chosen->setState(TypeACard::State::Active);
}

// Payload 0x26 asks the cards that are not halted, 0x52 wakes the halted ones too. Each card that
// answers goes to Ready, even one that was active, so after command 0x40 the card commands get
// kNoCard until a card is activated again.
Reply CardModule::request(std::uint8_t command, const Bytes& data) {
    if (data.size() != 1 || (data[0] != 0x26 && data[0] != 0x52)) {
        return fail(kBadParameter);
    }
    bool wakeUp = data[0] == 0x52;
    std::vector<TypeACard*> ready;
    for (auto& card : typeA_) {
        if (card->state() == TypeACard::State::Halted && !wakeUp) {
            continue;
        }
        card->setState(TypeACard::State::Ready);
        ready.push_back(card.get());
    }
    if (ready.empty()) {
        return fail(kNoCard);
    }
    // Only the plain request merges the answers. Cards with ATQA 04 00 and 44 00 together give 44
    // 00, which matches neither the first card alone nor a count of cards.
    if (command == 0x40) {
        // Several cards answer at once: their ATQA bits add up on the air.
        Bytes atqa(2, 0);
        for (TypeACard* card : ready) {
            for (std::size_t i = 0; i < 2 && i < card->atqa().size(); ++i) {
                atqa[i] |= card->atqa()[i];
            }
        }
        return Reply{kOk, atqa};
    }
    // The extended request runs the anticollision and selection too: ATQA, SAK, UID.
    TypeACard* card = ready.front();
    // The first card in insertion order wins, and activate() sends the other ready ones back to
    // idle. A later select therefore cannot reach them without a new request.
    activate(card);
    Bytes out = card->atqa();
    out.push_back(card->sak());
    append(out, card->uid());
    return Reply{kOk, out};
}

// ---- The card module's commands -------------------------------------------------------------

Reply CardModule::hardwareVersion(std::uint8_t /*command*/, const Bytes& data) {
    return hasSize(data, 0) ? Reply{kOk, kVersion} : fail(kBadParameter);
}

// The letter is only stored, for cardMode() to report; the handlers below do not look at it, so
// type A commands work the same after a switch to 'B' or '1'.
Reply CardModule::modeSwitch(std::uint8_t /*command*/, const Bytes& data) {
    if (!hasSize(data, 1) || (data[0] != 'A' && data[0] != 'B' && data[0] != '1')) {
        return fail(kBadParameter);
    }
    mode_ = static_cast<char>(data[0]);
    return {};
}

// Serves two commands. 0x42 reports the first ready card and leaves it ready, so a select with
// that UID has to follow. 0x4E considers Ultralight cards only and activates the one it finds, and
// it also accepts a card that is already active, so it can be repeated.
Reply CardModule::anticollision(std::uint8_t command, const Bytes& data) {
    if (!hasSize(data, 0)) {
        return fail(kBadParameter);
    }
    for (auto& card : typeA_) {
        bool fits = command == 0x42 || card->isUltralight();
        bool ready = card->state() == TypeACard::State::Ready ||
                     (command == 0x4E && card->state() == TypeACard::State::Active);
        if (fits && ready) {
            if (command == 0x4E) {
                activate(card.get());  // the Ultralight sequence has no separate select
            }
            return Reply{kOk, card->uid()};
        }
    }
    return fail(kNoCard);
}

// The three lengths are the single, double and triple UID sizes of ISO/IEC 14443-3. The whole UID
// is compared at once, so a 7-byte UID comes in one select and not in cascade steps.
Reply CardModule::select(std::uint8_t /*command*/, const Bytes& data) {
    if (data.size() != 4 && data.size() != 7 && data.size() != 10) {
        return fail(kBadParameter);
    }
    for (auto& card : typeA_) {
        bool candidate =
            card->state() == TypeACard::State::Ready || card->state() == TypeACard::State::Active;
        // An active card counts as well, so selecting the same card twice succeeds. Idle and
        // halted cards are not considered: they need a request first.
        if (candidate && card->uid() == data) {
            activate(card.get());
            return Reply{kOk, Bytes{card->sak()}};
        }
    }
    return fail(kNoCard);
}

Reply CardModule::halt(std::uint8_t /*command*/, const Bytes& data) {
    TypeACard* card = activeCard();
    if (!hasSize(data, 0)) {
        return fail(kBadParameter);
    }
    if (card == nullptr) {
        return fail(kNoCard);
    }
    // From here the card is found only by a request with 0x52 or after powerOff(). target_ is left
    // alone, since processorCardApdu checks the card's state itself.
    card->setState(TypeACard::State::Halted);
    return {};
}

// Needs no request beforehand: an idle processor card is activated directly, and the first one
// that is not halted is taken. Besides becoming the active card it becomes the APDU target, which
// stays remembered separately from the activation.
Reply CardModule::resetProcessorCardA(std::uint8_t /*command*/, const Bytes& data) {
    if (!hasSize(data, 0)) {
        return fail(kBadParameter);
    }
    for (auto& card : typeA_) {
        if (card->isProcessorCard() && card->state() != TypeACard::State::Halted) {
            activate(card.get());
            target_ = Target::TypeA;
            targetA_ = card.get();
            return Reply{kOk, static_cast<ProcessorCardA*>(card.get())->ats()};
        }
    }
    return fail(kNoCard);
}

Reply CardModule::resetProcessorCardB(std::uint8_t /*command*/, const Bytes& data) {
    if (!hasSize(data, 0)) {
        return fail(kBadParameter);
    }
    for (std::size_t i = 0; i < typeB_.size(); ++i) {
        if (!typeB_[i].halted) {
            // The reset starts a fresh APDU session, so nothing from an earlier exchange carries
            // over to the commands that follow.
            typeB_[i].apdu.reset();
            target_ = Target::TypeB;
            targetB_ = i;
            return Reply{kOk, typeB_[i].atqb};
        }
    }
    return fail(kNoCard);
}

// The last successful reset decides which card gets the APDU. The kOk status says only that a card
// took it; what the card made of the command is in the returned data.
Reply CardModule::processorCardApdu(std::uint8_t /*command*/, const Bytes& data) {
    if (target_ == Target::TypeA && targetA_ != nullptr &&
        targetA_->state() == TypeACard::State::Active) {
        // The cast holds because resetProcessorCardA sets targetA_ only after isProcessorCard()
        // has said yes. The state check above turns APDUs away once the card was halted or another
        // card was activated.
        return Reply{kOk, static_cast<ProcessorCardA*>(targetA_)->apdu().process(data)};
    }
    if (target_ == Target::TypeB) {
        // targetB_ has to be a valid index whenever target_ is TypeB. removeCards keeps it so by
        // shifting the index or clearing the target.
        return Reply{kOk, typeB_[targetB_].apdu.process(data)};
    }
    return fail(kNotActivated);
}

// Powering on an already powered PSAM is allowed and works as a reset: the APDU state is cleared
// and the ATR is sent again.
Reply CardModule::psamPowerOn(std::uint8_t /*command*/, const Bytes& data) {
    if (!hasSize(data, 0)) {
        return fail(kBadParameter);
    }
    if (!psam_) {
        return fail(kNoCard);
    }
    psam_->powered = true;
    psam_->apdu.reset();
    return Reply{kOk, psam_->atr};
}

Reply CardModule::psamPowerOff(std::uint8_t /*command*/, const Bytes& /*data*/) {
    if (!psam_) {
        return fail(kNoCard);
    }
    // Switching off a PSAM that is off already also succeeds. The APDU state is left until the
    // next power-on, which resets it before any APDU can get through.
    psam_->powered = false;
    return {};
}

Reply CardModule::psamApdu(std::uint8_t /*command*/, const Bytes& data) {
    if (!psam_ || !psam_->powered) {
        return fail(kNotActivated);
    }
    return Reply{kOk, psam_->apdu.process(data)};
}

namespace {

// ---- Commands to the active type A card -------------------------------------------------------

Reply authenticate(TypeACard& card, const Bytes& data) {
    // The eight bytes are two single parameters, handed to the card in the order received, and a
    // six-byte key.
    if (!hasSize(data, 8)) {
        return fail(kBadParameter);
    }
    Reply r = card.authenticate(data[0], data[1], Bytes(data.begin() + 2, data.end()));
    if (r.status == kAuthFailed) {
        // Leaving the active state means that the next card command gets kNoCard. The host has to
        // go through request and select again before it can try another key. Other failures leave
        // the state as it was.
        card.setState(TypeACard::State::Idle);  // the card falls silent after a bad key
    }
    return r;
}

// A block number and nothing else.
template <Reply (TypeACard::*Operation)(int)>
Reply onBlock(TypeACard& card, const Bytes& data) {
    // The operation is a template argument so that each instance is a plain function that fits
    // Entry::onCard. A new command with a lone block number needs just a row in the table.
    return hasSize(data, 1) ? (card.*Operation)(data[0]) : fail(kBadParameter);
}

// A block or page number, then the bytes to write there.
template <Reply (TypeACard::*Write)(int, const Bytes&)>
Reply writeAt(TypeACard& card, const Bytes& data) {
    if (data.empty()) {
        return fail(kBadParameter);
    }
    // Only the number is required here. The remaining bytes, possibly none, go to the card's
    // method as they came, without a length check at this point.
    return (card.*Write)(data[0], Bytes(data.begin() + 1, data.end()));
}

Reply initValue(TypeACard& card, const Bytes& data) {
    // One block byte and four value bytes: 04 00 00 00 64 sets block 4 to 100.
    return hasSize(data, 5) ? card.initValue(data[0], readBigEndian32(&data[1]))
                            : fail(kBadParameter);
}

// Source block, destination block, a big-endian amount.
template <Reply (TypeACard::*Change)(int, int, std::int32_t)>
Reply changeValue(TypeACard& card, const Bytes& data) {
    // For example 04 05 00 00 00 0A passes source 4, destination 5 and amount 10. The amount is
    // signed, so FF FF FF FF arrives as -1.
    return hasSize(data, 6) ? (card.*Change)(data[0], data[1], readBigEndian32(&data[2]))
                            : fail(kBadParameter);
}

}  // namespace

// ---- The command table -----------------------------------------------------------------------

// One row per command: its code, its name in the log, and either what the module does with it
// or, for a command to the active card, what that card does.
const CardModule::Entry CardModule::kCommands[] = {
    {0x02, "hardware version", &CardModule::hardwareVersion, nullptr},
    {0x11, "mode switch", &CardModule::modeSwitch, nullptr},
    {0x20, "PSAM power on", &CardModule::psamPowerOn, nullptr},
    {0x21, "PSAM power off", &CardModule::psamPowerOff, nullptr},
    {0x22, "PSAM APDU", &CardModule::psamApdu, nullptr},
    {0x40, "request", &CardModule::request, nullptr},
    {0x41, "request (extended)", &CardModule::request, nullptr},
    {0x42, "anticollision", &CardModule::anticollision, nullptr},
    {0x43, "select", &CardModule::select, nullptr},
    {0x44, "halt", &CardModule::halt, nullptr},
    {0x45, "authentication", nullptr, authenticate},
    {0x46, "read block", nullptr, onBlock<&TypeACard::read>},
    {0x47, "write block", nullptr, writeAt<&TypeACard::write>},
    {0x48, "init value", nullptr, initValue},
    {0x49, "read value", nullptr, onBlock<&TypeACard::readValue>},
    {0x4A, "decrement", nullptr, changeValue<&TypeACard::decrement>},
    {0x4B, "increment", nullptr, changeValue<&TypeACard::increment>},
    {0x4C, "restore", nullptr, onBlock<&TypeACard::restore>},
    {0x4D, "transfer", nullptr, onBlock<&TypeACard::transfer>},
    {0x4E, "Ultralight anticollision", &CardModule::anticollision, nullptr},
    {0x4F, "Ultralight page write", nullptr, writeAt<&TypeACard::writePage>},
    {0x51, "type A processor card reset", &CardModule::resetProcessorCardA, nullptr},
    {0x64, "type B processor card reset", &CardModule::resetProcessorCardB, nullptr},
    {0x67, "processor card APDU", &CardModule::processorCardApdu, nullptr},
    {0xA0, "15693 inventory", &CardModule::handle15693, nullptr},
    {0xA1, "15693 stay quiet", &CardModule::handle15693, nullptr},
    {0xA2, "15693 read blocks", &CardModule::handle15693, nullptr},
    {0xA3, "15693 write blocks", &CardModule::handle15693, nullptr},
    {0xA4, "15693 lock blocks", &CardModule::handle15693, nullptr},
    {0xA5, "15693 select", &CardModule::handle15693, nullptr},
    {0xA6, "15693 reset to ready", &CardModule::handle15693, nullptr},
    {0xA7, "15693 write AFI", &CardModule::handle15693, nullptr},
    {0xA8, "15693 lock AFI", &CardModule::handle15693, nullptr},
    {0xA9, "15693 write DSFID", &CardModule::handle15693, nullptr},
    {0xAA, "15693 lock DSFID", &CardModule::handle15693, nullptr},
    {0xAB, "15693 system information", &CardModule::handle15693, nullptr},
    {0xAC, "15693 block security status", &CardModule::handle15693, nullptr},
    {0xAD, "15693 transparent command", &CardModule::handle15693, nullptr},
    {0xAE, "15693 anticollision inventory", &CardModule::handle15693, nullptr},
};

// The table is searched in order and the codes in it are distinct, so the order of the rows does
// not matter. Null means that there is no such command.
const CardModule::Entry* CardModule::find(std::uint8_t command) {
    for (const Entry& entry : kCommands) {
        if (entry.code == command) {
            return &entry;
        }
    }
    return nullptr;
}

const char* CardModule::commandName(std::uint8_t command) {
    const Entry* entry = find(command);
    return entry != nullptr ? entry->name : "unknown command";
}

// Each row of the table sets exactly one of the two function pointers, and onCard is tested first;
// a row with neither would call through a null member pointer. A card command without an active
// card gets kNoCard before its payload is looked at, so a wrong length shows only once a card is
// active.
Reply CardModule::handle(std::uint8_t command, const Bytes& data) {
    const Entry* entry = find(command);
    if (entry == nullptr) {
        return fail(kUnknownCommand);
    }
    if (entry->onCard != nullptr) {
        TypeACard* card = activeCard();
        return card != nullptr ? entry->onCard(*card, data) : fail(kNoCard);
    }
    return (this->*entry->onModule)(command, data);
}

// ---- ISO/IEC 15693 ---------------------------------------------------------------------------

std::optional<Bytes> CardModule::broadcast(const Bytes& isoRequest) {
    // Every tag in the field hears the request; of several answers the first one wins.
    std::optional<Bytes> first;
    // The loop must not stop at the first answer, because a request also changes tags that stay
    // silent. Selecting one tag, for instance, takes another out of the selected state.
    for (auto& tag : tags_) {
        auto response = tag.handle(isoRequest);
        if (response && !first) {
            first = std::move(response);
        }
    }
    return first;
}

Reply CardModule::handle15693(std::uint8_t command, const Bytes& data) {
    auto answer = [&](const Bytes& isoRequest) {
        auto response = broadcast(isoRequest);
        // Silence becomes kNoCard. An error answer from a tag still counts as an answer: it comes
        // back as kOk with the tag's error bytes in the data, so the host has to look at the first
        // data byte too.
        return response ? Reply{kOk, *response} : fail(kNoCard);
    };
    auto withUid = [&](std::uint8_t isoCommand, const Bytes& uid) {
        Bytes r{static_cast<std::uint8_t>(0x02 | Tag15693::kFlagAddress), isoCommand};
        append(r, uid);
        return r;
    };

    switch (command) {
        case 0xA0: {  // mode, [AFI in modes 2 and 3], mask length
            if (data.size() < 2 || data[0] > 3) {
                return fail(kBadParameter);
            }
            // Modes 2 and 3 carry an AFI, and the bytes after the mode are already in the order of
            // the tag's request. Data 02 30 00 becomes flags with the AFI bit, 01, 30, 00: AFI
            // 0x30 and an empty mask. If the mask does not fit its length, the tags stay silent
            // and the host gets kNoCard.
            bool afi = (data[0] & 2) != 0;
            std::uint8_t flags = 0x02 | Tag15693::kFlagInventory | Tag15693::kFlagOneSlot;
            Bytes r{static_cast<std::uint8_t>(afi ? flags | Tag15693::kFlagAfi : flags), 0x01};
            append(r, data.data() + 1, data.data() + data.size());
            return answer(r);
        }
        case 0xAE: {  // answers: tag count, then DSFID and UID of each tag
            Bytes out{0};
            // Asks the tags one by one instead of through broadcast(), which would keep a single
            // answer. Quiet tags do not reply and are not counted.
            for (auto& tag : tags_) {
                auto response = tag.handle(Bytes{0x02 | Tag15693::kFlagInventory, 0x01, 0x00});
                // An inventory answer is ten bytes: flags, DSFID and the 8-byte UID. The flags are
                // dropped, so each tag adds nine and two tags make 19 with the count. Tags that
                // would push the answer past kMaxAnswerData are left out, and the count covers
                // just those listed.
                if (response && response->size() == 10 && out.size() + 9 <= kMaxAnswerData) {
                    append(out, response->data() + 1, response->data() + response->size());
                    ++out[0];
                }
            }
            return out[0] == 0 ? fail(kNoCard) : Reply{kOk, out};
        }
        case 0xA1:  // the tag never answers a stay quiet, so neither can the module tell
            if (data.size() != 8) {
                return fail(kBadParameter);
            }
            broadcast(withUid(0x02, data));
            // Reports success whether or not a tag has this UID.
            return {};
        case 0xA5:
            if (data.size() != 8) {
                return fail(kBadParameter);
            }
            // The request goes to the other tags as well, which is what makes a previously
            // selected one give up its selection.
            return answer(withUid(0x25, data));
        case 0xAD:  // length byte, then a whole tag request
            // The length counts the bytes after itself, and at least flags and a command code must
            // follow. For example 03 02 20 05 passes on 02 20 05, a read of block 5.
            if (data.size() < 3 || data[0] != data.size() - 1) {
                return fail(kBadParameter);
            }
            return answer(Bytes(data.begin() + 1, data.end()));
        default:
            break;
    }

    // The others: mode, [UID in the addressed modes], the command's own bytes.
    if (data.empty() || data[0] > 7) {
        return fail(kBadParameter);
    }
    std::uint8_t mode = data[0];
    std::size_t pos = 1;
    // The second byte is a place for the tag's command code, which send() fills in on its own
    // copy. That lets the lock loop below build several requests from the same start.
    Bytes r{isoFlags(mode), 0};
    if ((mode & 2) != 0) {
        if (data.size() < 9) {
            return fail(kBadParameter);
        }
        // The UID takes bytes 1 to 8, so the parameters begin at 9 instead of 1.
        append(r, data.data() + 1, data.data() + 9);
        pos = 9;
    }
    Bytes params(data.begin() + static_cast<std::ptrdiff_t>(pos), data.end());
    auto send = [&](std::uint8_t isoCommand, const Bytes& extra) {
        Bytes req = r;
        req[1] = isoCommand;
        append(req, extra);
        return answer(req);
    };
    // The module counts blocks from one, but the tag's request carries the count less one. A zero
    // has to be refused here, since subtracting one from it would wrap to 0xFF and ask for 256
    // blocks.
    auto blocksArgs = [&]() { return params.size() >= 2 && params[1] >= 1; };

    switch (command) {
        case 0xA2:
            if (params.size() != 2 || !blocksArgs()) {
                return fail(kBadParameter);
            }
            // Parameters 04 03, three blocks from block 4, go out as 04 02.
            return send(0x23, {params[0], static_cast<std::uint8_t>(params[1] - 1)});
        case 0xA3: {
            // blocksArgs() comes first because it makes sure that params[1] exists before the
            // length is worked out from it. Two blocks need 2 + 4 * 2 = 10 parameter bytes.
            if (!blocksArgs() || params.size() != 2 + 4u * params[1]) {
                return fail(kBadParameter);
            }
            Bytes extra = params;
            extra[1] = static_cast<std::uint8_t>(params[1] - 1);
            return send(0x24, extra);
        }
        case 0xA4: {  // one lock request per block; the first refusal ends it
            if (params.size() != 2 || !blocksArgs()) {
                return fail(kBadParameter);
            }
            Reply last;
            // The count is at least one, so `last` always comes from a tag. With first block 5 and
            // count 3, a refusal at 6 is returned at once: 5 stays locked and 7 is not tried. The
            // first answer byte is the tag's flags, and anything but zero there is an error.
            for (int n = params[0]; n < params[0] + params[1]; ++n) {
                last = send(0x22, {static_cast<std::uint8_t>(n)});
                if (last.status != kOk || last.data.empty() || last.data[0] != 0) {
                    break;
                }
            }
            return last;
        }
        case 0xA6:
            return params.empty() ? send(0x26, {}) : fail(kBadParameter);
        case 0xA7:
            return params.size() == 1 ? send(0x27, params) : fail(kBadParameter);
        case 0xA8:
            return params.empty() ? send(0x28, {}) : fail(kBadParameter);
        case 0xA9:
            return params.size() == 1 ? send(0x29, params) : fail(kBadParameter);
        case 0xAA:
            return params.empty() ? send(0x2A, {}) : fail(kBadParameter);
        case 0xAB:
            return params.empty() ? send(0x2B, {}) : fail(kBadParameter);
        case 0xAC:
            if (params.size() != 2 || !blocksArgs()) {
                return fail(kBadParameter);
            }
            return send(0x2C, {params[0], static_cast<std::uint8_t>(params[1] - 1)});
        default:
            return fail(kUnknownCommand);
    }
}

// ---- 125 kHz EM reader ------------------------------------------------------------------------

Bytes EmReader::rawBits(const std::array<std::uint8_t, 5>& id) {
    std::vector<int> bits(9, 1);
    int columns[4] = {0, 0, 0, 0};
    for (int nibble = 0; nibble < 10; ++nibble) {
        // The high half of each byte goes first: 0x1C gives 1 and then C. The shift binds tighter
        // than the mask, so the mask applies to the shifted byte.
        int value = id[static_cast<std::size_t>(nibble / 2)] >> (nibble % 2 == 0 ? 4 : 0) & 0x0F;
        int parity = 0;
        for (int b = 3; b >= 0; --b) {
            int bit = value >> b & 1;
            bits.push_back(bit);
            parity ^= bit;
            // Column 0 belongs to the leftmost bit of each row, the first one sent. For the value
            // 1 the row is 0001 with parity 1, and only column 3 flips.
            columns[3 - b] ^= bit;
        }
        bits.push_back(parity);
    }
    for (int c : columns) {
        bits.push_back(c);
    }
    // The stop bit completes the frame: 9 + 10 * 5 + 4 + 1 = 64 bits, just what the eight output
    // bytes hold. Adding any bit would write past the end of `out`.
    bits.push_back(0);
    Bytes out(8, 0);
    for (std::size_t i = 0; i < bits.size(); ++i) {
        // Bit 0 lands in the top bit of byte 0. The nine header ones thus give FF and the top bit
        // of the second byte, and an ID of zeros comes out as FF 80 followed by six zero bytes.
        out[i / 8] = static_cast<std::uint8_t>(out[i / 8] | bits[i] << (7 - i % 8));
    }
    return out;
}

// The checks run from the command to the payload to the card, so an unknown code or surplus data
// is reported as such even when no card is present.
Reply EmReader::handle(std::uint8_t command, const Bytes& data) const {
    if (command != kReadId && command != kReadRaw) {
        return fail(kUnknownCommand);
    }
    if (!data.empty()) {
        return fail(kBadParameter);
    }
    if (!id_) {
        return fail(kNoCard);
    }
    if (command == kReadId) {
        return Reply{kOk, Bytes(id_->begin(), id_->end())};
    }
    return Reply{kOk, rawBits(*id_)};
}

}  // namespace sim
