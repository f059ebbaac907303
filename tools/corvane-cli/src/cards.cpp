// cards.cpp - the card module's families and the EM reader: scan, MIFARE Classic and
// Ultralight, APDUs to CPU cards and the PSAM, ISO/IEC 15693 tags, EM cards.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "commands.h"
#include "corvane/corvane.h"
#include "status_names.h"

namespace cli {

namespace {

constexpr std::size_t kResponseSize = 252;  // what the header asks of every response buffer
using Response = std::uint8_t[kResponseSize];

constexpr int kTypeACardsAtMost = 16;         // a field never holds more; ends a scan that repeats
constexpr std::size_t kShortestPsamApdu = 6;  // what Psam_command takes

// ---- ISO/IEC 14443 A activation ---------------------------------------------------------------

struct TypeACard {
    Bytes atqa;
    Bytes uid;
    Bytes sak;
};

// Request (REQA), anticollision and selection of one card that is not halted.
TypeACard activateTypeA() {
    Response response{};
    TypeACard card;
    check(RF_ISO14443A_request(0, response), Module::CardModule, "request (REQA)");
    card.atqa = responseData(response);
    check(RF_ISO14443A_anticoll(response), Module::CardModule, "anticollision");
    card.uid = responseData(response);
    check(
        RF_ISO14443A_select(card.uid.data(), static_cast<std::int32_t>(card.uid.size()), response),
        Module::CardModule, "selection");
    card.sak = responseData(response);
    return card;
}

struct Key {
    std::int32_t type = 0;  // 0 key A, 1 key B
    Bytes bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

    std::string name() const { return std::string(type == 0 ? "A:" : "B:") + hexPacked(bytes); }
};

Key parseKey(const std::string& text) {
    const bool a = !text.empty() && (text[0] == 'A' || text[0] == 'a');
    const bool b = !text.empty() && (text[0] == 'B' || text[0] == 'b');
    const auto bytes = text.size() > 2 ? parseHex(text.substr(2)) : std::nullopt;
    if ((!a && !b) || text[1] != ':' || !bytes || bytes->size() != 6)
        usageError(
            "--key must be A:HEX or B:HEX with 6 key bytes, for example A:FFFFFFFFFFFF, not '" +
            text + "'");
    Key key;
    key.type = a ? 0 : 1;
    key.bytes = *bytes;
    return key;
}

// The keys of --key in their order; key A FFFFFFFFFFFF without any.
std::vector<Key> parseKeys(const Context& context) {
    std::vector<Key> keys;
    for (const std::string& text : context.options.keys)
        keys.push_back(parseKey(text));
    if (keys.empty())
        keys.emplace_back();
    return keys;
}

// Authenticates the sector of `block` with the first key that the card takes. A refused key
// leaves the card idle, so the next one starts with the card selected anew. Failing them all
// names each key and why it failed.
Key authenticate(const std::vector<Key>& keys, std::int32_t block) {
    std::string failures;
    std::int32_t last = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const Key& key = keys[i];
        if (i > 0)
            activateTypeA();
        const std::int32_t r = RF_ISO14443A_authentication(
            key.type, block, key.bytes.data(), static_cast<std::int32_t>(key.bytes.size()));
        if (r == 0)
            return key;
        const Failure f = failureOf(r, Module::CardModule, "authentication with key " + key.name());
        if (f.exit != kExitStatus)
            throw f;
        failures += (failures.empty() ? "" : "; ") + std::string(f.what());
        last = r;
    }
    throw Failure(kExitStatus, last, failures);
}

std::string blockWord(std::int32_t block) {
    return "block " + std::to_string(block);
}

void emitBlock(const Context& context, std::int32_t block, const Bytes& data) {
    context.out.emit(Record().number("result", 0).number("block", block).hex("data", data),
                     blockWord(block) + ": " + hexSpaced(data));
}

// ---- scan ---------------------------------------------------------------------------------------

// What one family's part of a scan came to: the module answered, or why it did not.
struct ScanTally {
    int found = 0;
    bool answered = false;  // some module gave an answer, card or none
    std::optional<Failure> unavailable;

    // A failed step: a module status means "no card" here, anything else is remembered.
    void failed(const Failure& f) {
        if (f.exit == kExitStatus)
            answered = true;
        else if (!unavailable)
            unavailable = f;
    }
};

// Type B needs the module's card mode B; the family's closing powers the module down, which
// leaves the next opening in its starting mode.
void activateTypeB(Response response) {
    check(RF_ModeSwitch(1), Module::CardModule, "switch to card mode B");
    check(RF_ISO14443B_cpu_reset(response), Module::CardModule, "type B reset");
}

// A type B card's identifier is the PUPI, bytes 2..5 of its ATQB (which starts with 50).
Bytes pupiOf(const Bytes& atqb) {
    if (atqb.size() >= 5 && atqb[0] == 0x50)
        return Bytes(atqb.begin() + 1, atqb.begin() + 5);
    return atqb;
}

// A found card's JSON object and line; none ends a family's search.
using Found = std::optional<std::pair<Record, std::string>>;

// One family's part of a scan: `probe` looks for one more card, up to `cardsAtMost`, and
// throws when none answers.
template <typename Probe>
void scanFamily(const Context& context, ScanTally& tally, std::uint8_t opened, void (*freeFn)(),
                const char* module, int cardsAtMost, Probe probe) {
    Family family(context, opened, freeFn, module);
    for (int i = 0; i < cardsAtMost; ++i) {
        Found card;
        try {
            card = probe();
        } catch (const Failure& f) {
            tally.failed(f);
            return;
        }
        tally.answered = true;
        if (!card)
            return;
        ++tally.found;
        context.out.emit(card->first, card->second);
    }
}

void scanTypeA(const Context& context, ScanTally& tally) {
    std::set<std::string> seen;  // UIDs in hex
    scanFamily(context, tally, RF_ISO14443A_init(), RF_ISO14443A_free, "card module",
               kTypeACardsAtMost, [&]() -> Found {
                   const TypeACard card = activateTypeA();
                   if (!seen.insert(hexPacked(card.uid)).second)
                       return std::nullopt;  // a card that does not halt
                   // A halted card stays quiet for the next request, so the next card answers.
                   RF_ISO14443A_halt();
                   return std::make_pair(Record()
                                             .text("family", "iso14443a")
                                             .hex("uid", card.uid)
                                             .hex("atqa", card.atqa)
                                             .hex("sak", card.sak),
                                         "iso14443a  uid " + hexPacked(card.uid) + "  atqa " +
                                             hexPacked(card.atqa) + "  sak " + hexPacked(card.sak));
               });
}

void scanTypeB(const Context& context, ScanTally& tally) {
    scanFamily(context, tally, RF_ISO14443A_init(), RF_ISO14443A_free, "card module", 1, [] {
        Response response{};
        activateTypeB(response);
        const Bytes atqb = responseData(response);
        return std::make_pair(
            Record().text("family", "iso14443b").hex("uid", pupiOf(atqb)).hex("atqb", atqb),
            "iso14443b  uid " + hexPacked(pupiOf(atqb)) + "  atqb " + hexPacked(atqb));
    });
}

struct Inventory {
    Bytes uid;  // least significant byte first, as the tag sends it
    std::uint8_t dsfid = 0;
};

// Inventory in mode 0 (any tag, no AFI); the data: flag byte, DSFID, the 8 UID bytes.
Inventory inventory() {
    Response response{};
    check(RF_ISO15693_inventory(0, 0, response), Module::CardModule, "inventory");
    const Bytes data = responseData(response);
    if (data.size() < 10)
        throw Failure(kExitStatus, 0,
                      "inventory: the module delivered " + std::to_string(data.size()) +
                          " bytes, not the flag, DSFID and 8 UID bytes");
    return Inventory{Bytes(data.begin() + 2, data.begin() + 10), data[1]};
}

// Tags print their UID most significant byte first.
std::string printedUid(const Bytes& uid) {
    return hexSpaced(Bytes(uid.rbegin(), uid.rend()));
}

void scanIso15693(const Context& context, ScanTally& tally) {
    scanFamily(context, tally, RF_ISO15693_init(), RF_ISO15693_free, "card module", 1, [] {
        const Inventory tag = inventory();
        return std::make_pair(
            Record().text("family", "iso15693").hex("uid", tag.uid).hex("dsfid", Bytes{tag.dsfid}),
            "iso15693   uid " + hexPacked(tag.uid) + "  dsfid " + hexPacked(&tag.dsfid, 1) +
                "  (printed on the tag: " + printedUid(tag.uid) + ")");
    });
}

Bytes readEm() {
    Response response{};
    check(EM125k_read(0, response), Module::EmReader, "EM read");
    return responseData(response);
}

void scanEm(const Context& context, ScanTally& tally) {
    scanFamily(context, tally, EM125k_init(), EM125k_free, "EM reader", 1, [] {
        const Bytes id = readEm();
        return std::make_pair(Record().text("family", "em").hex("uid", id),
                              "em         uid " + hexPacked(id));
    });
}

// ---- MIFARE Classic -------------------------------------------------------------------------

// What a block command starts with: the key checked, the card module opened, the card selected
// and the block's sector authenticated. The module is closed with the object.
class AuthenticatedCard {
public:
    AuthenticatedCard(const Context& context, std::int32_t block) {
        const std::vector<Key> keys = parseKeys(context);
        requireDeviceDir(context);
        family_.emplace(context, RF_ISO14443A_init(), RF_ISO14443A_free, "card module");
        activateTypeA();
        authenticate(keys, block);
    }

private:
    std::optional<Family> family_;
};

void mifareRead(const Context& context, Arguments& args) {
    const std::int32_t block = args.number("BLOCK", 0, 63);
    args.done();
    const AuthenticatedCard card(context, block);
    Response response{};
    check(RF_ISO14443A_read(block, response), Module::CardModule, "read of " + blockWord(block));
    emitBlock(context, block, responseData(response));
}

void mifareWrite(const Context& context, Arguments& args) {
    const std::int32_t block = args.number("BLOCK", 0, 63);
    const Bytes data = args.hex("HEX", 16, 16);
    args.done();
    const AuthenticatedCard card(context, block);
    check(RF_ISO14443A_write(block, data.data(), static_cast<std::int32_t>(data.size())),
          Module::CardModule, "write of " + blockWord(block));
    context.out.emit(Record().number("result", 0).number("block", block).hex("data", data),
                     blockWord(block) + " written: " + hexSpaced(data));
}

// Every block of a 1K card, sector by sector, each sector with the first key it takes. A
// sector that takes none marks all four of its blocks with each key's failure; any failure
// leaves the card idle, so the next sector selects it anew.
int mifareDump(const Context& context, Arguments& args) {
    args.done();
    const std::vector<Key> keys = parseKeys(context);
    requireDeviceDir(context);
    Family family(context, RF_ISO14443A_init(), RF_ISO14443A_free, "card module");
    int exit = kExitOk;
    bool selected = false;
    for (std::int32_t sector = 0; sector < 16; ++sector) {
        std::optional<Failure> sectorFailure;
        Key key;
        try {
            if (!selected)
                activateTypeA();
            selected = true;
            key = authenticate(keys, sector * 4);
        } catch (const Failure& f) {
            sectorFailure = f;
        }
        for (std::int32_t block = sector * 4; block < sector * 4 + 4; ++block) {
            std::optional<Failure> failure = sectorFailure;
            if (!failure) {
                Response response{};
                const std::int32_t r = RF_ISO14443A_read(block, response);
                if (r == 0) {
                    const Bytes data = responseData(response);
                    context.out.emit(Record()
                                         .number("result", 0)
                                         .number("block", block)
                                         .hex("data", data)
                                         .text("key", key.name()),
                                     blockWord(block) + ": " + hexSpaced(data) +
                                         (keys.size() > 1 ? "  (key " + key.name() + ")" : ""));
                    continue;
                }
                failure = failureOf(r, Module::CardModule, "read of " + blockWord(block));
            }
            selected = false;
            if (failure->exit == kExitUnavailable)
                throw *failure;  // the card or the module has gone: nothing more will answer
            exit = kExitStatus;
            context.out.emit(Record()
                                 .number("result", failure->result)
                                 .number("block", block)
                                 .text("error", failure->what()),
                             blockWord(block) + ": -- unreadable (" + failure->what() + ")");
        }
    }
    return exit;
}

std::int32_t valueOf(const Bytes& data, std::int32_t block) {
    if (data.size() != 4)
        throw Failure(kExitStatus, 0,
                      "value of " + blockWord(block) + ": the module delivered " +
                          std::to_string(data.size()) + " bytes, not 4");
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(data[0]) << 24 |
                                     static_cast<std::uint32_t>(data[1]) << 16 |
                                     static_cast<std::uint32_t>(data[2]) << 8 | data[3]);
}

void mifareValue(const Context& context, Arguments& args) {
    const std::string verb = args.choice("mifare value", {"get", "inc", "dec", "set"});
    const std::int32_t block = args.number("BLOCK", 0, 63);
    std::int32_t amount = 0;
    if (verb == "set")
        amount = args.number("N", INT32_MIN, INT32_MAX);
    else if (verb != "get")
        amount = args.number("N", 0, INT32_MAX);
    args.done();
    const AuthenticatedCard card(context, block);
    const std::string what = blockWord(block);
    if (verb == "set")
        check(RF_ISO14443A_initval(block, amount), Module::CardModule, "value set of " + what);
    else if (verb == "inc")
        check(RF_ISO14443A_increment(block, block, amount), Module::CardModule,
              "increment of " + what);
    else if (verb == "dec")
        check(RF_ISO14443A_decrement(block, block, amount), Module::CardModule,
              "decrement of " + what);
    Response response{};
    check(RF_ISO14443A_readval(block, response), Module::CardModule, "value read of " + what);
    const std::int32_t value = valueOf(responseData(response), block);
    context.out.emit(Record().number("result", 0).number("block", block).number("value", value),
                     what + " value " + std::to_string(value));
}

// ---- ISO/IEC 15693 ------------------------------------------------------------------------

// The fields of a system information answer (behind the flag byte): info flags, UID, then the
// fields the info flags announce.
struct SystemInformation {
    Bytes uid;
    std::optional<std::uint8_t> dsfid;
    std::optional<std::uint8_t> afi;
    std::optional<int> blocks;
    int blockSize = 0;
    std::optional<std::uint8_t> icReference;
};

std::optional<SystemInformation> parseSystemInformation(const Bytes& info) {
    if (info.size() < 9)
        return std::nullopt;
    SystemInformation si;
    const std::uint8_t flags = info[0];
    si.uid.assign(info.begin() + 1, info.begin() + 9);
    std::size_t at = 9;
    auto byteField = [&](std::uint8_t bit, std::optional<std::uint8_t>& field) {
        if ((flags & bit) != 0 && at < info.size())
            field = info[at++];
    };
    byteField(0x01, si.dsfid);
    byteField(0x02, si.afi);
    if ((flags & 0x04) != 0 && at + 1 < info.size()) {
        si.blocks = info[at] + 1;
        si.blockSize = (info[at + 1] & 0x1F) + 1;
        at += 2;
    }
    byteField(0x08, si.icReference);
    return si;
}

void emitSystemInformation(const Context& context, const Bytes& info) {
    Record record;
    record.number("result", 0);
    const std::optional<SystemInformation> si = parseSystemInformation(info);
    if (!si) {
        record.hex("data", info);
        context.out.emit(record, "system information: " + hexSpaced(info));
        return;
    }
    record.hex("uid", si->uid);
    std::string line =
        "uid " + hexPacked(si->uid) + " (printed on the tag: " + printedUid(si->uid) + ")";
    auto byteField = [&](const std::optional<std::uint8_t>& field, const char* key,
                         const char* label) {
        if (field) {
            record.hex(key, Bytes{*field});
            line += std::string("\n") + label + " " + hexPacked(&*field, 1);
        }
    };
    byteField(si->dsfid, "dsfid", "dsfid");
    byteField(si->afi, "afi", "afi");
    if (si->blocks) {
        record.number("blocks", *si->blocks).number("block_size", si->blockSize);
        line += "\nmemory " + std::to_string(*si->blocks) + " blocks of " +
                std::to_string(si->blockSize) + " bytes";
    }
    byteField(si->icReference, "ic_reference", "IC reference");
    context.out.emit(record, line);
}

std::string blockRange(std::int32_t first, std::int32_t count) {
    return count == 1
               ? blockWord(first)
               : "blocks " + std::to_string(first) + " to " + std::to_string(first + count - 1);
}

// The tag's error code and its words: "tag error 12: locked".
std::string tagErrorWords(std::uint8_t code) {
    const char* name = corvane_status::nameOf(corvane_status::tagErrors(), code);
    return "tag error " + hexPacked(&code, 1) + ": " + (name != nullptr ? name : "no name known");
}

// A failed block command of a tag that the inventory has just found. A tag's refusal reaches
// the tool only as its flag byte, whose value a module status can also have: the library drops
// the error code behind it. The tag's own answers about its memory (its size, its locked
// blocks) tell which of the refusals that a block command meets it was.
Failure tagFailure(std::int32_t result, const Inventory& tag, const std::string& what,
                   std::int32_t first, std::int32_t count, bool write) {
    Failure plain = failureOf(result, Module::CardModule, what);
    constexpr std::int32_t kErrorFlag = 0x01;
    if (plain.exit != kExitStatus || (result & kErrorFlag) == 0 || count < 1)
        return plain;
    const auto flag = static_cast<std::uint8_t>(result);
    const std::string refused =
        what + " refused by the tag (flag byte " + hexPacked(&flag, 1) + "): ";
    Response response{};
    if (RF_ISO15693_getSystemInformation(2, tag.uid.data(), 8, response) == 0) {
        const auto si = parseSystemInformation(responseData(response));
        if (si && si->blocks && first + count > *si->blocks) {
            const std::int32_t missing = std::max(first, *si->blocks);
            return Failure(kExitStatus, result,
                           refused + blockRange(missing, first + count - missing) +
                               (first + count - missing == 1 ? " is" : " are") +
                               " not available, the tag has blocks 0 to " +
                               std::to_string(*si->blocks - 1) + " (" + tagErrorWords(0x10) + ")");
        }
    }
    if (write && RF_ISO15693_getMultipleBlockSecurityStatus(2, tag.uid.data(), 8, first, count,
                                                            response) == 0) {
        const Bytes status = responseData(response);
        std::string locked;
        for (std::size_t i = 0; i < status.size() && i < static_cast<std::size_t>(count); ++i) {
            if ((status[i] & 0x01) != 0)
                locked += (locked.empty() ? "" : ", ") +
                          std::to_string(first + static_cast<std::int32_t>(i));
        }
        if (!locked.empty())
            return Failure(
                kExitStatus, result,
                refused +
                    (locked.find(',') == std::string::npos ? "block " + locked + " is"
                                                           : "blocks " + locked + " are") +
                    " locked (" + tagErrorWords(0x12) + ")");
    }
    return Failure(kExitStatus, result,
                   what + " failed: result " + std::to_string(result) + ", module status " +
                       std::to_string(result) + " (" + moduleStatusWords(result) +
                       ") or the tag's flag byte " + hexPacked(&flag, 1) +
                       " (the tag refused; the library does not pass on its error code)");
}

}  // namespace

// ---- Subcommands ----------------------------------------------------------------------------

int runScan(Context& context, Arguments& args) {
    args.done();
    requireDeviceDir(context);
    ScanTally tally;
    for (auto family : {scanTypeA, scanTypeB, scanIso15693, scanEm}) {
        try {
            family(context, tally);
        } catch (const Failure& f) {
            tally.failed(f);  // a family that would not open
        }
    }
    if (tally.found > 0)
        return kExitOk;
    if (!tally.answered && tally.unavailable)
        throw *tally.unavailable;
    throw Failure(kExitStatus, 1, "no card found");
}

int runMifare(Context& context, Arguments& args) {
    const std::string verb = args.choice("mifare", {"read", "write", "dump", "value"});
    if (verb == "read") {
        mifareRead(context, args);
    } else if (verb == "write") {
        mifareWrite(context, args);
    } else if (verb == "dump") {
        return mifareDump(context, args);
    } else {
        mifareValue(context, args);
    }
    return kExitOk;
}

int runUltralight(Context& context, Arguments& args) {
    const std::string verb = args.choice("ul", {"read", "write"});
    const std::int32_t page = args.number("PAGE", 0, 15);
    const Bytes data = verb == "write" ? args.hex("HEX", 4, 4) : Bytes{};
    args.done();
    requireDeviceDir(context);
    Family family(context, RF_ISO14443A_init(), RF_ISO14443A_free, "card module");
    Response response{};
    check(RF_ISO14443A_request(0, response), Module::CardModule, "request (REQA)");
    check(RF_ISO14443A_ul_anticoll(response), Module::CardModule, "Ultralight anticollision");
    const std::string what = "page " + std::to_string(page);
    if (verb == "write") {
        check(RF_ISO14443A_ul_write(page, data.data(), static_cast<std::int32_t>(data.size())),
              Module::CardModule, "write of " + what);
        context.out.emit(Record().number("result", 0).number("page", page).hex("data", data),
                         what + " written: " + hexSpaced(data));
        return kExitOk;
    }
    // A read delivers four pages from PAGE on; the first is the one asked for.
    check(RF_ISO14443A_read(page, response), Module::CardModule, "read of " + what);
    Bytes pages = responseData(response);
    if (pages.size() < 4)
        throw Failure(kExitStatus, 0,
                      "read of " + what + ": the module delivered " + std::to_string(pages.size()) +
                          " bytes, not a page");
    pages.resize(4);
    context.out.emit(Record().number("result", 0).number("page", page).hex("data", pages),
                     what + ": " + hexSpaced(pages));
    return kExitOk;
}

int runApdu(Context& context, Arguments& args) {
    const std::string card = context.options.card.value_or("");
    if (card != "a" && card != "b" && card != "psam")
        usageError("apdu needs --card a, --card b or --card psam");
    const bool psam = card == "psam";
    std::vector<Bytes> apdus;
    while (args.more()) {
        // The 4-byte header at least; cases 1 and 2 go to a card as they are.
        Bytes apdu = args.hex("APDU", 4, 249);
        // The library's PSAM exchange takes 6 bytes or more; a Le-only command carries
        // an extra 00 there.
        if (psam && apdu.size() < kShortestPsamApdu) {
            Bytes padded = apdu;
            padded.resize(kShortestPsamApdu, 0x00);
            usageError("the PSAM takes APDUs of 6 to 249 bytes, not " +
                           std::to_string(apdu.size()) + ": send " + hexPacked(apdu) + " as " +
                           hexPacked(padded) + " (padded with 00 to 6 bytes)",
                       "usage: corvane apdu --card psam HEX...");
        }
        apdus.push_back(std::move(apdu));
    }
    if (apdus.empty())
        args.take("APDU");
    requireDeviceDir(context);

    Response response{};
    std::unique_ptr<Family> family;
    // The answer to the reset, by its name in JSON and for people.
    const char* field = "atr";
    const char* label = "ATR";
    if (psam) {
        family = std::make_unique<Family>(context, Psam_init(), Psam_free, "card module");
        check(Psam_powerOn(response), Module::CardModule, "PSAM power-on");
    } else {
        family = std::make_unique<Family>(context, RF_ISO14443A_init(), RF_ISO14443A_free,
                                          "card module");
        if (card == "a") {
            check(RF_ISO14443A_cpu_reset(response), Module::CardModule, "type A reset");
            field = "ats";
            label = "ATS";
        } else {
            activateTypeB(response);
            field = "atqb";
            label = "ATQB";
        }
    }
    const Bytes reset = responseData(response);
    context.out.emit(Record().number("result", 0).hex(field, reset),
                     std::string(label) + ": " + hexSpaced(reset));
    for (const Bytes& apdu : apdus) {
        const auto length = static_cast<std::int32_t>(apdu.size());
        const std::int32_t r = psam ? Psam_command(apdu.data(), length, response)
                               : card == "a"
                                   ? RF_ISO14443A_cpu_command(apdu.data(), length, response)
                                   : RF_ISO14443B_cpu_command(apdu.data(), length, response);
        check(r, Module::CardModule, "APDU " + hexPacked(apdu));
        const Bytes reply = responseData(response);
        const Bytes sw = reply.size() >= 2 ? Bytes(reply.end() - 2, reply.end()) : Bytes{};
        context.out.emit(
            Record().number("result", 0).hex("apdu", apdu).hex("response", reply).hex("sw", sw),
            "> " + hexSpaced(apdu) + "\n< " + hexSpaced(reply) +
                (sw.empty() ? "" : "  (SW " + hexPacked(sw) + ")"));
    }
    if (psam)
        Psam_powerOff();
    return kExitOk;
}

int runIso15693(Context& context, Arguments& args) {
    const std::string verb = args.choice("iso15693", {"inventory", "info", "read", "write"});
    std::int32_t block = 0;
    std::int32_t count = 1;
    Bytes data;
    if (verb == "read") {
        block = args.number("BLOCK", 0, 255);
        count = args.optionalNumber("COUNT", 1, 256).value_or(1);
    } else if (verb == "write") {
        block = args.number("BLOCK", 0, 255);
        data = args.hex("HEX", 1, std::size_t{4} * 61);  // what one request frame carries
    }
    args.done();
    requireDeviceDir(context);
    Family family(context, RF_ISO15693_init(), RF_ISO15693_free, "card module");
    const Inventory tag = inventory();
    if (verb == "inventory") {
        context.out.emit(
            Record().number("result", 0).hex("uid", tag.uid).hex("dsfid", Bytes{tag.dsfid}),
            "uid " + hexPacked(tag.uid) + "  dsfid " + hexPacked(&tag.dsfid, 1) +
                "  (printed on the tag: " + printedUid(tag.uid) + ")");
        return kExitOk;
    }
    // Mode 2: addressed to the tag the inventory found.
    Response response{};
    const std::string what = "block " + std::to_string(block);
    if (verb == "info") {
        check(RF_ISO15693_getSystemInformation(2, tag.uid.data(), 8, response), Module::CardModule,
              "system information");
        emitSystemInformation(context, responseData(response));
    } else if (verb == "read") {
        const std::int32_t r = RF_ISO15693_read_sm(2, tag.uid.data(), 8, block, count, response);
        if (r != 0)
            throw tagFailure(r, tag, "read of " + what, block, count, false);
        const Bytes blocks = responseData(response);
        std::string line;
        const std::size_t size = blocks.size() % static_cast<std::size_t>(count) == 0
                                     ? blocks.size() / static_cast<std::size_t>(count)
                                     : 0;
        for (std::int32_t i = 0; size != 0 && i < count; ++i) {
            line += (i == 0 ? "" : "\n") + blockWord(block + i) + ": " +
                    hexSpaced(blocks.data() + static_cast<std::size_t>(i) * size, size);
        }
        context.out.emit(Record()
                             .number("result", 0)
                             .number("block", block)
                             .number("count", count)
                             .hex("data", blocks),
                         size != 0 ? line : what + " on: " + hexSpaced(blocks));
    } else {
        const auto blocks = static_cast<std::int32_t>((data.size() + 3) / 4);
        const std::int32_t r =
            RF_ISO15693_write_sm(2, tag.uid.data(), 8, block, blocks, data.data(),
                                 static_cast<std::int32_t>(data.size()));
        if (r != 0)
            throw tagFailure(r, tag, "write of " + what, block, blocks, true);
        context.out.emit(
            Record()
                .number("result", 0)
                .number("block", block)
                .number("count", blocks)
                .hex("data", data),
            std::to_string(blocks) + " block(s) written from " + what + ": " + hexSpaced(data));
    }
    return kExitOk;
}

int runEm(Context& context, Arguments& args) {
    args.done();
    requireDeviceDir(context);
    Family family(context, EM125k_init(), EM125k_free, "EM reader");
    const Bytes id = readEm();
    context.out.emit(Record().number("result", 0).hex("uid", id), "EM card " + hexSpaced(id));
    return kExitOk;
}

}  // namespace cli
