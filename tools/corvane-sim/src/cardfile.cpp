#include "cardfile.h"

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

namespace sim {

namespace {

// One "key index = value" line. "block 4 = 00 ..." gives key "block" and index "4"; the line
// number counts from 1 and serves the error messages.
struct Entry {
    std::string key;    // "block"
    std::string index;  // "4", or empty
    std::string value;
    int line;
};

std::string trim(const std::string& s) {
    // The carriage return is in the set so that files with Windows line ends read the same.
    auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) {
        return "";
    }
    auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Carries the line at fault up to loadCardText, which puts it in front of the message.
struct Failure : std::runtime_error {
    Failure(int l, const std::string& what) : std::runtime_error(what), line(l) {}
    int line;
};

// Both bounds are inclusive. Equal bounds demand an exact size, and the message then names one
// number instead of a range.
Bytes entryBytes(const Entry& e, std::size_t minSize, std::size_t maxSize) {
    auto bytes = parseHex(e.value);
    if (!bytes) {
        throw Failure(e.line, e.key + ": not hex bytes: " + e.value);
    }
    if (bytes->size() < minSize || bytes->size() > maxSize) {
        std::string want = minSize == maxSize
                               ? std::to_string(minSize)
                               : std::to_string(minSize) + " to " + std::to_string(maxSize);
        throw Failure(e.line, e.key + ": " + want + " bytes expected, " +
                                  std::to_string(bytes->size()) + " given");
    }
    return *bytes;
}

// Why an ATR's length does not match what its format byte T0 and the interface bytes announce
// (the historical bytes, TCK when a protocol other than T=0 is named); empty when it matches.
std::string atrMismatch(const Bytes& atr) {
    // `at` is the length counted so far. The caller must pass at least two bytes, since atr[1] is
    // read without a check. For 3B 80 80 01 01, T0 announces one interface byte, 80, which
    // announces another, 01; that one names protocol 1 and so calls for TCK. The sum is 2 + 1 + 1
    // + 0 historical + 1 = 5 bytes, a match.
    std::size_t at = 2;  // behind TS and T0
    const std::size_t historical = atr[1] & 0x0Fu;
    unsigned present = atr[1] >> 4;
    bool checkByte = false;
    for (;;) {
        for (unsigned bit = 1; bit <= 8; bit <<= 1) {
            // Each set bit of the upper nibble stands for one interface byte: TA, TB, TC and, for
            // 8, TD.
            at += (present & bit) != 0 ? 1 : 0;
        }
        // Without a TD the chain ends. A chain that already runs past the given bytes also stops
        // here, before the read below would leave the vector; the total is then too large and is
        // reported as a mismatch.
        if ((present & 8u) == 0 || at > atr.size()) {
            break;
        }
        // TD is the last byte of its group, so it sits just before `at`. Its low nibble names a
        // protocol, its high nibble the next group.
        const std::uint8_t td = atr[at - 1];
        checkByte = checkByte || (td & 0x0Fu) != 0;
        present = td >> 4;
    }
    const std::size_t want = at + historical + (checkByte ? 1 : 0);
    if (want == atr.size()) {
        return "";
    }
    return "T0 announces " + std::to_string(historical) + " historical bytes, so " +
           std::to_string(want) + " bytes in all; " + std::to_string(atr.size()) + " given";
}

// Decimal only, with both limits included. The whole text must be used up: for "12x" stol stops
// after 2 of 3 characters, and the entry is refused.
long number(const Entry& e, const std::string& text, long low, long high) {
    std::size_t used = 0;
    long v = 0;
    try {
        v = std::stol(text, &used, 10);
    } catch (const std::exception&) {
        // Text without digits and values too large for a long both end here; 0 sends them to the
        // common message below.
        used = 0;
    }
    if (used == 0 || used != text.size() || v < low || v > high) {
        throw Failure(e.line, e.key + ": " + text + " is not a number from " + std::to_string(low) +
                                  " to " + std::to_string(high));
    }
    return v;
}

// For keys that need a number in front of the equals sign, such as "block 4". A missing number
// gets its own message, as number would show an empty text.
long indexOf(const Entry& e, long low, long high) {
    if (e.index.empty()) {
        throw Failure(e.line, e.key + " needs a number: \"" + e.key + " N = ...\"");
    }
    return number(e, e.index, low, high);
}

bool yesNo(const Entry& e) {
    if (e.value == "yes") {
        return true;
    }
    if (e.value == "no") {
        return false;
    }
    throw Failure(e.line, e.key + ": yes or no expected");
}

class Loader {
public:
    Loader(std::vector<Entry> entries, CardModule& module, EmReader& em)
        : entries_(std::move(entries)), module_(module), em_(em) {}

    std::string run() {
        if (entries_.empty() || entries_.front().key != "type") {
            throw Failure(entries_.empty() ? 1 : entries_.front().line,
                          "the first setting must be \"type = ...\"");
        }
        // A copy, not a reference: the erase below shifts the entries, and the type is still
        // needed for the choice and the error message.
        const Entry type = entries_.front();
        entries_.erase(entries_.begin());
        if (type.value == "classic1k") {
            return classic();
        }
        if (type.value == "ultralight") {
            return ultralight();
        }
        if (type.value == "cpu-a") {
            return cpuA();
        }
        if (type.value == "cpu-b" || type.value == "psam") {
            return apduCard(type.value == "psam");
        }
        if (type.value == "iso15693") {
            return tag();
        }
        if (type.value == "em4100") {
            return emCard();
        }
        throw Failure(type.line,
                      "unknown type " + type.value +
                          " (classic1k, ultralight, cpu-a, cpu-b, psam, iso15693, em4100)");
    }

private:
    // Hands out the entries with one of `keys` and fails on any other key.
    void only(const std::set<std::string>& keys) {
        for (const Entry& e : entries_) {
            if (keys.count(e.key) == 0) {
                throw Failure(e.line, "unknown setting \"" + e.key + "\" for this card type");
            }
        }
    }
    const Entry* single(const std::string& key) {
        const Entry* found = nullptr;
        for (const Entry& e : entries_) {
            if (e.key == key) {
                if (found != nullptr) {
                    throw Failure(e.line, key + " given twice");
                }
                found = &e;
            }
        }
        return found;
    }
    int lineOf(const std::string& key) {
        const Entry* e = single(key);
        return e == nullptr ? 1 : e->line;
    }
    Bytes required(const std::string& key, std::size_t minSize, std::size_t maxSize) {
        const Entry* e = single(key);
        if (e == nullptr) {
            throw Failure(entries_.empty() ? 1 : entries_.back().line, key + " is missing");
        }
        return entryBytes(*e, minSize, maxSize);
    }
    Bytes optional(const std::string& key, std::size_t size, const Bytes& fallback) {
        const Entry* e = single(key);
        return e == nullptr ? fallback : entryBytes(*e, size, size);
    }
    Bytes uid(std::size_t a, std::size_t b) {
        const Entry* e = single("uid");
        if (e == nullptr) {
            throw Failure(1, "uid is missing");
        }
        Bytes u = entryBytes(*e, a, b);
        if (u.size() != a && u.size() != b) {
            throw Failure(e->line, "uid: " + std::to_string(a) + " or " + std::to_string(b) +
                                       " bytes expected");
        }
        return u;
    }
    ApduEngine files() {
        ApduEngine engine;
        for (const Entry& e : entries_) {
            if (e.key != "file") {
                continue;
            }
            auto fid = parseHex(e.index);
            if (!fid || fid->size() != 2) {
                throw Failure(e.line, "file needs a 4-digit hex identifier: \"file 0015 = ...\"");
            }
            const auto id = static_cast<std::uint16_t>((*fid)[0] << 8 | (*fid)[1]);
            if (id == ApduEngine::kMasterFile && !e.value.empty()) {
                throw Failure(e.line, "file 3F00 is the master file, a directory: no bytes");
            }
            engine.addFile(id, e.value.empty() ? Bytes{} : entryBytes(e, 0, 4096));
        }
        return engine;
    }

    std::string classic() {
        only({"uid", "atqa", "sak", "block", "key-a", "key-b", "access", "value"});
        Bytes u = uid(4, 7);
        Bytes atqa = optional("atqa", 2, {0x04, 0x00});
        std::uint8_t sak = optional("sak", 1, {0x08})[0];
        std::array<MifareClassic::Block, MifareClassic::kBlocks> blocks{};
        for (int s = 0; s < 16; ++s) {
            blocks[static_cast<std::size_t>(s) * 4 + 3] = MifareClassic::defaultTrailer();
        }
        // Manufacturer block: UID, its check byte for a 4-byte UID, SAK, ATQA.
        Bytes b0 = u;
        if (u.size() == 4) {
            b0.push_back(static_cast<std::uint8_t>(u[0] ^ u[1] ^ u[2] ^ u[3]));
        }
        b0.push_back(sak);
        append(b0, atqa);
        std::copy(b0.begin(), b0.end(), blocks[0].begin());
        // Whole blocks first, then the finer settings on top of them.
        for (const Entry& e : entries_) {
            if (e.key == "block") {
                long n = indexOf(e, 1, 63);
                Bytes b = entryBytes(e, 16, 16);
                std::copy(b.begin(), b.end(), blocks[static_cast<std::size_t>(n)].begin());
            }
        }
        for (const Entry& e : entries_) {
            if (e.key == "key-a" || e.key == "key-b" || e.key == "access") {
                long s = indexOf(e, 0, 15);
                auto& t = blocks[static_cast<std::size_t>(s) * 4 + 3];
                if (e.key == "access") {
                    Bytes b = entryBytes(e, 4, 4);
                    if (!MifareClassic::decodeAccess(b.data())) {
                        throw Failure(e.line, "access: the inverted bits do not match");
                    }
                    std::copy(b.begin(), b.end(), t.begin() + 6);
                } else {
                    Bytes b = entryBytes(e, 6, 6);
                    std::copy(b.begin(), b.end(), t.begin() + (e.key == "key-a" ? 0 : 10));
                }
            } else if (e.key == "value") {
                long n = indexOf(e, 1, 63);
                if (n % 4 == 3) {
                    throw Failure(e.line, "value: block " + std::to_string(n) + " is a trailer");
                }
                long v = number(e, e.value, INT32_MIN, INT32_MAX);
                blocks[static_cast<std::size_t>(n)] = MifareClassic::valueBlock(
                    static_cast<std::int32_t>(v), static_cast<std::uint8_t>(n));
            }
        }
        for (int s = 0; s < 16; ++s) {
            if (!MifareClassic::decodeAccess(&blocks[static_cast<std::size_t>(s) * 4 + 3][6])) {
                throw Failure(1, "block " + std::to_string(s * 4 + 3) +
                                     ": the access bits' inverted copies do not match");
            }
        }
        module_.addTypeA(std::make_unique<MifareClassic>(u, atqa, sak, blocks));
        return "MIFARE Classic 1K, UID " + toHex(u);
    }

    std::string ultralight() {
        only({"uid", "atqa", "sak", "page", "lock"});
        Bytes u = uid(7, 7);
        Bytes atqa = optional("atqa", 2, {0x44, 0x00});
        std::uint8_t sak = optional("sak", 1, {0x00})[0];
        std::array<MifareUltralight::Page, MifareUltralight::kPages> pages{};
        for (const Entry& e : entries_) {
            if (e.key == "page") {
                // Pages 0 to 2 cannot be set directly: they belong to the serial number and the
                // lock bytes, which come from uid and lock.
                long n = indexOf(e, 3, 15);
                Bytes b = entryBytes(e, 4, 4);
                std::copy(b.begin(), b.end(), pages[static_cast<std::size_t>(n)].begin());
            }
        }
        MifareUltralight::fillSerial(u, pages);
        Bytes lock = optional("lock", 2, {0x00, 0x00});
        // The lock bytes are the last two of page 2. They go in after fillSerial, so nothing it
        // writes to that page can undo them.
        pages[2][2] = lock[0];
        pages[2][3] = lock[1];
        module_.addTypeA(std::make_unique<MifareUltralight>(u, atqa, sak, pages));
        return "MIFARE Ultralight, UID " + toHex(u);
    }

    std::string cpuA() {
        only({"uid", "atqa", "sak", "ats", "file"});
        Bytes u = uid(4, 7);
        Bytes atqa = optional("atqa", 2, {0x04, 0x00});
        std::uint8_t sak = optional("sak", 1, {0x20})[0];
        Bytes ats = required("ats", 1, 64);
        // The first ATS byte counts itself: an ATS starting with 05 must have 5 bytes. The minimum
        // of 1 above guarantees that this byte exists.
        if (ats[0] != ats.size()) {
            throw Failure(lineOf("ats"), "ats: its length byte says " + std::to_string(ats[0]) +
                                             ", the ATS has " + std::to_string(ats.size()) +
                                             " bytes");
        }
        auto card = std::make_unique<ProcessorCardA>(u, atqa, sak, ats);
        // files can throw on a bad entry; the module has not been touched yet, and the unique_ptr
        // frees the card.
        card->apdu() = files();
        module_.addTypeA(std::move(card));
        return "type A processor card, UID " + toHex(u);
    }

    std::string apduCard(bool psam) {
        // The allowed key depends on the type, so an "atqb" in a psam description counts as
        // unknown, as does an "atr" in a cpu-b one.
        only({psam ? "atr" : "atqb", "file"});
        if (psam) {
            // Asked before the ATR is looked at, so a second PSAM is refused whatever its settings
            // are.
            if (module_.hasPsam()) {
                throw Failure(1, "the module has one PSAM slot, already taken");
            }
            // The minimum of 2 is what atrMismatch relies on when it reads T0.
            Bytes atr = required("atr", 2, 33);
            const std::string wrong = atrMismatch(atr);
            if (!wrong.empty()) {
                throw Failure(lineOf("atr"), "atr: " + wrong);
            }
            module_.setPsam(atr, files());
            return "PSAM, ATR " + toHex(atr);
        }
        Bytes atqb = required("atqb", 1, 64);
        module_.addTypeB(atqb, files());
        return "type B processor card, ATQB " + toHex(atqb);
    }

    std::string tag() {
        only({"uid", "afi", "dsfid", "afi-locked", "dsfid-locked", "block", "locked",
              "ic-reference"});
        Bytes printed = uid(8, 8);
        std::array<std::uint8_t, 8> air{};
        for (std::size_t i = 0; i < 8; ++i) {
            // The last printed byte lands in air[0] and the first in air[7]. The summary below
            // uses the printed order.
            air[i] = printed[7 - i];  // printed most significant byte first, sent least first
        }
        Tag15693 t(air, optional("afi", 1, {0x00})[0], optional("dsfid", 1, {0x00})[0]);
        t.setIcReference(optional("ic-reference", 1, {0x01})[0]);
        for (const Entry& e : entries_) {
            if (e.key == "block") {
                long n = indexOf(e, 0, Tag15693::kBlocks - 1);
                Bytes b = entryBytes(e, 4, 4);
                t.setBlock(static_cast<int>(n), Tag15693::Block{b[0], b[1], b[2], b[3]});
            } else if (e.key == "locked") {
                // The value is a list separated by blanks: "locked = 0 1 5" locks three blocks,
                // and an empty value locks none.
                std::istringstream list(e.value);
                std::string item;
                while (list >> item) {
                    t.lockBlock(static_cast<int>(number(e, item, 0, Tag15693::kBlocks - 1)));
                }
            } else if (e.key == "afi-locked" && yesNo(e)) {
                // A "no" has been checked by yesNo and then matches no later branch, so it changes
                // nothing; any other word has already thrown.
                t.lockAfi();
            } else if (e.key == "dsfid-locked" && yesNo(e)) {
                t.lockDsfid();
            }
        }
        // Handed over once all entries are applied, so a failure in the loop adds no tag.
        module_.addTag(t);
        return "ISO/IEC 15693 tag, UID " + toHex(printed);
    }

    std::string emCard() {
        only({"id"});
        // The reader holds one card, and a second description must not silently replace it.
        if (em_.hasCard()) {
            throw Failure(1, "the EM reader's field already holds a card");
        }
        Bytes id = required("id", 5, 5);
        em_.setCard({id[0], id[1], id[2], id[3], id[4]});
        return "125 kHz EM card, ID " + toHex(id);
    }

    std::vector<Entry> entries_;
    CardModule& module_;
    EmReader& em_;
};

}  // namespace

// Returns an empty string on success, otherwise the message. The summary may be null and is
// written only after the real load has succeeded.
std::string loadCardText(const std::string& text, const std::string& name, CardModule& module,
                         EmReader& em, std::string* summary) {
    std::vector<Entry> entries;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        // Everything from the first '#' on is a comment, even inside a value. Without one, find
        // gives npos and substr keeps the whole line.
        std::string line = trim(raw.substr(0, raw.find('#')));
        if (line.empty()) {
            continue;
        }
        // The first equals sign divides the line; later ones stay in the value.
        auto eq = line.find('=');
        if (eq == std::string::npos) {
            return name + ":" + std::to_string(lineNo) + ": \"key = value\" expected";
        }
        std::string left = trim(line.substr(0, eq));
        Entry e;
        e.line = lineNo;
        e.value = trim(line.substr(eq + 1));
        auto blank = left.find_first_of(" \t");
        e.key = left.substr(0, blank);
        // "key-a 0" splits at the blank into "key-a" and "0"; a key without a blank gets an empty
        // index.
        e.index = blank == std::string::npos ? "" : trim(left.substr(blank));
        entries.push_back(std::move(e));
    }
    try {
        // Load into scratch objects first, so that a broken file adds nothing.
        CardModule scratch;
        EmReader scratchEm;
        if (em.hasCard()) {
            // The scratch objects copy which places are taken, so that "already taken" errors also
            // appear in the first run. The contents do not matter, as the Loader asks only whether
            // a card is there.
            scratchEm.setCard({0, 0, 0, 0, 0});
        }
        if (module.hasPsam()) {
            scratch.setPsam({}, ApduEngine{});
        }
        // Any Failure in this run leaves through the catch below before the real module and reader
        // are touched. The Loader takes its entries by value, so the second run still finds the
        // type entry.
        Loader(entries, scratch, scratchEm).run();
        std::string s = Loader(entries, module, em).run();
        if (summary != nullptr) {
            *summary = s;
        }
        return "";
    } catch (const Failure& f) {
        return name + ":" + std::to_string(f.line) + ": " + f.what();
    }
}

std::string loadCardFile(const std::string& path, CardModule& module, EmReader& em,
                         std::string* summary) {
    std::ifstream in(path);
    if (!in) {
        // No line number here, since no text was read.
        return path + ": cannot be read";
    }
    std::stringstream text;
    text << in.rdbuf();
    return loadCardText(text.str(), path, module, em, summary);
}

}  // namespace sim
