// main.cpp - corvane: the terminal's modules from a shell, over libcorvane's public API.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "args.h"
#include "backlight_key.h"
#include "commands.h"
#include "device_places.h"
#include "report.h"

namespace cli {

namespace {

const char* const kGeneralHelp =
    R"(usage: corvane [--device-dir DIR] [-v] [--json] SUBCOMMAND [ARGUMENTS]

Talks to the terminal's card module, EM reader, barcode engines and GPS through libcorvane.

Subcommands
  scan                           list the cards in the field, one line each
  mifare read|write|dump|value   MIFARE Classic blocks and value blocks
  ul read|write                  MIFARE Ultralight pages
  apdu --card a|b|psam HEX...    APDUs to a CPU card of type A or B, or to the PSAM
  iso15693 inventory|info|read|write
                                 ISO/IEC 15693 tags
  em                             read a 125 kHz EM card
  barcode 1d|2d                  scan a barcode
  gps on|off                     GPS power
  backlight [LEVEL]              read or set the backlight level
  version                        the card module's version
'corvane SUBCOMMAND --help' describes each one.

Options
)";

const char* const kGeneralHelpOptions =
    R"(  -v, --verbose     log every driver record and frame to standard error (CORVANE_LOG=stderr)
  --json            one JSON object per line: scan gives {"family": ..., "uid": ...}, every
                    other subcommand {"result": N, ...}; every failure, a usage error
                    included (result -1), {"result": N, "error": ...}
  -h, --help        this text

Exit status
  0   success
  1   the module (or the card or tag) reported a non-zero status, or the backlight setting
      is missing
  2   no answer, or the device is not available
  64  a usage error

A module status is shown with its name, from the table that corvane-sim --help prints (the
library passes the module's status byte through without a meaning of its own).

Numbers are decimal; HEX is pairs of hex digits, blanks or colons between pairs allowed.
)";

struct Subcommand {
    const char* name;
    int (*run)(Context&, Arguments&);
    const char* usage;
    const char* help;
    const char* (*platformHelp)() = nullptr;  // what differs by platform, after `help`
};

const Subcommand kSubcommands[] = {
    {"scan", runScan, "corvane scan",
     R"(Tries each family in turn, closing one before the next: ISO/IEC 14443 A (request,
anticollision and selection, then halt, until no more cards answer), ISO/IEC 14443 B (card
mode B and reset), ISO/IEC 15693 (inventory) and the EM reader. One line per card found.
  --json: {"family": "iso14443a", "uid": HEX, "atqa": HEX, "sak": HEX}
          {"family": "iso14443b", "uid": PUPI, "atqb": HEX}
          {"family": "iso15693", "uid": HEX, "dsfid": HEX}   (UID least significant byte first)
          {"family": "em", "uid": HEX}
Exit status 1 when the modules answered but no card was found.)"},
    {"mifare", runMifare,
     "corvane mifare read BLOCK | write BLOCK HEX | dump | value get|inc|dec|set BLOCK [N] "
     "[--key A:HEX|B:HEX]...",
     R"(MIFARE Classic 1K: selects the card, authenticates the block's sector and
  read BLOCK             prints block 0..63
  write BLOCK HEX        writes 16 bytes to the block
  dump                   prints all 64 blocks; a block it cannot read is marked unreadable,
                         with the reason (exit status 1 when any is)
  value get BLOCK        reads a value block
  value inc BLOCK N      increments it by N and prints the new value
  value dec BLOCK N      decrements it by N and prints the new value
  value set BLOCK N      formats it as a value block holding N
Options
  --key A:HEX, --key B:HEX   the key and its 6 bytes (default A:FFFFFFFFFFFF); give it again
                             for more keys: each sector takes the first key that
                             authenticates it, and a failure names every key tried
  --json: {"result": 0, "block": N, "data": HEX} or {"result": 0, "block": N, "value": N};
          dump adds "key": "A:HEX" (the key that read it) or marks a block
          {"result": N, "block": N, "error": TEXT})"},
    {"ul", runUltralight, "corvane ul read PAGE | write PAGE HEX",
     R"(MIFARE Ultralight: requests and selects the card, then
  read PAGE         prints page 0..15 (4 bytes)
  write PAGE HEX    writes 4 bytes to the page
  --json: {"result": 0, "page": N, "data": HEX})"},
    {"apdu", runApdu, "corvane apdu --card a|b|psam HEX...",
     R"(Resets the card (type A: its ATS; type B: card mode B, then its ATQB) or powers the PSAM
(its ATR), then sends each APDU in turn and prints the reply and its status word. It stops at
the first APDU the module does not carry. Cards of type A and B take every APDU of 4 bytes or
more as it is, the short ones of cases 1 and 2 (00B00000, 0084000008) included. The library's
PSAM exchange takes 6 bytes or more: a shorter command goes with 00 appended (0084000008 as
008400000800), which the tool asks for instead of guessing.
  --json: {"result": 0, "ats"|"atqb"|"atr": HEX}, then per APDU
          {"result": 0, "apdu": HEX, "response": HEX, "sw": HEX})"},
    {"iso15693", runIso15693,
     "corvane iso15693 inventory | info | read BLOCK [COUNT] | write BLOCK HEX",
     R"(ISO/IEC 15693 tags. Every verb starts with an inventory; info, read and write then address
the tag it found by its UID.
  inventory           the tag's UID (least significant byte first, as the tag sends it) and DSFID
  info                the tag's system information
  read BLOCK [COUNT]  COUNT blocks (default 1) from BLOCK
  write BLOCK HEX     4-byte blocks from BLOCK; a last short block is padded with zeros
A refusal by the tag reaches the tool as the tag's flag byte alone; the tool then asks the tag
for its size and its locked blocks and names the refusal that fits (tag error 10, block not
available; 12, locked).
  --json: {"result": 0, "uid": HEX, "dsfid": HEX},
          {"result": 0, "uid": HEX, "dsfid": HEX, "afi": HEX, "blocks": N, "block_size": N, ...},
          {"result": 0, "block": N, "count": N, "data": HEX})"},
    {"em", runEm, "corvane em", R"(Reads the card in the 125 kHz EM reader's field.
  --json: {"result": 0, "uid": HEX})"},
    {"barcode", runBarcode, "corvane barcode 1d|2d",
     R"(Pulls the 1D or the 2D engine's trigger and prints the code it reads within about one
second (exit status 2 when none).
  --json: {"result": 0, "code": TEXT, "data": HEX}   (data: the bytes as sent, CR included))"},
    {"gps", runGps, "corvane gps on|off", R"(Switches the GPS receiver's power on (and routes the
serial line to it) or off.
  --json: {"result": 0, "gps": "on"|"off"})"},
    {"backlight", runBacklight, "corvane backlight [LEVEL]",
     R"(Prints the stored backlight level, or stores LEVEL (1..10). The level lives in the user's
settings; no device is involved. The library never creates the settings key; a missing one is
exit status 1, and the message gives the command that creates it.
  --json: {"result": 0, "level": N}; a failure {"result": -1, "error": TEXT})",
     backlightHelp},
    {"version", runVersion, "corvane version", R"(Prints the card module's version data.
  --json: {"result": 0, "version": TEXT, "data": HEX})"},
};

const Subcommand* findSubcommand(const std::string& name) {
    for (const Subcommand& s : kSubcommands) {
        if (name == s.name)
            return &s;
    }
    return nullptr;
}

void printHelp(const Subcommand& s) {
    std::printf("usage: %s\n\n%s\n", s.usage, s.help);
    if (s.platformHelp != nullptr)
        std::printf("%s\n", s.platformHelp());
}

void printGeneralHelp(std::FILE* to) {
    std::fputs(kGeneralHelp, to);
    std::fputs(deviceDirHelp(), to);
    std::fputs(kGeneralHelpOptions, to);
}

// The message on standard error and, with --json, the record on standard output.
void reportFailure(bool json, const Failure& f, const std::string& tryLine) {
    std::fprintf(stderr, "corvane: %s\n", f.what());
    if (!f.hint.empty())
        std::fprintf(stderr, "%s\n", f.hint.c_str());
    if (f.exit == kExitUsage)
        std::fprintf(stderr, "%s\n", tryLine.c_str());
    if (json)
        Reporter(true).emit(Record().number("result", f.result).text("error", f.what()), "");
}

const char* const kTryHelp = "Try 'corvane --help'.";

std::vector<std::string> subcommandNames() {
    std::vector<std::string> names{"help"};
    for (const Subcommand& s : kSubcommands)
        names.emplace_back(s.name);
    return names;
}

int unknownSubcommand(const Options& options, const std::string& word) {
    reportFailure(
        options.json,
        Failure(kExitUsage, -1,
                "unknown subcommand '" + word + "'" + suggestion(word, subcommandNames())),
        kTryHelp);
    return kExitUsage;
}

int run(int argc, char** argv) {
    const Options options = parseCommandLine(argc, argv);
    if (options.error) {
        reportFailure(options.json, *options.error, kTryHelp);
        return options.error->exit;
    }
    if (options.words.empty() || options.words[0] == "help") {
        const Subcommand* s = options.words.size() > 1 ? findSubcommand(options.words[1]) : nullptr;
        if (s != nullptr) {
            printHelp(*s);
        } else if (options.words.size() > 1) {
            return unknownSubcommand(options, options.words[1]);
        } else if (options.help || options.words.size() == 1) {
            printGeneralHelp(stdout);
        } else {
            printGeneralHelp(stderr);
            if (options.json)
                reportFailure(true, Failure(kExitUsage, -1, "no subcommand given"), kTryHelp);
            return kExitUsage;
        }
        return kExitOk;
    }
    const Subcommand* s = findSubcommand(options.words[0]);
    if (s == nullptr) {
        return unknownSubcommand(options, options.words[0]);
    }
    if (options.help) {
        printHelp(*s);
        return kExitOk;
    }
    Context context{options, Reporter(options.json), devicePlaces(options.deviceDir)};
    try {
        if (!options.keys.empty() && std::string(s->name) != "mifare")
            usageError("--key belongs to mifare");
        if (options.card && std::string(s->name) != "apdu")
            usageError("--card belongs to apdu");
        // The library reads both when it first needs them, after this.
        if (options.deviceDir)
            ::setenv("CORVANE_DEVICE_DIR", options.deviceDir->c_str(), 1);
        if (options.verbose)
            ::setenv("CORVANE_LOG", "stderr", 1);
        Arguments args(options.words, 1, s->usage);
        return s->run(context, args);
    } catch (const Failure& f) {
        reportFailure(options.json, f, std::string("Try 'corvane ") + s->name + " --help'.");
        return f.exit;
    }
}

}  // namespace

// ---- Shared by the subcommands ---------------------------------------------------------------

void requireDeviceDir(const Context& context) {
    const auto& folder = context.places.folder;
    std::error_code error;
    if (folder && !std::filesystem::is_directory(*folder, error))
        throw Failure(kExitUnavailable, -2,
                      "the device directory " + folder->string() +
                          " does not exist (start corvane-sim, or give --device-dir)");
}

Failure openFailure(const Context& context, const char* module) {
    const std::string why = serialThere(context.places)
                                ? " could not be opened (is another program using it?)"
                                : " does not exist";
    return Failure(kExitUnavailable, -2,
                   std::string("cannot open the ") + module + ": its serial port " +
                       context.places.serial + why);
}

Family::Family(const Context& context, std::uint8_t opened, void (*freeFn)(), const char* module)
    : freeFn_(freeFn) {
    if (opened != 1) {
        // The closing still closes whatever the opening left half open; it switches no line
        // that this process did not switch on.
        freeFn();
        throw openFailure(context, module);
    }
}

}  // namespace cli

int main(int argc, char** argv) {
    return cli::run(argc, argv);
}
