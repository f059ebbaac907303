// corvane-sim - stands in for the terminal's multi-I/O driver, card module, EM reader and
// barcode engines: a device directory with COM4 (a pseudo-terminal) and MIO1 (a FIFO).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <sys/prctl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "cardfile.h"
#include "devdir.h"
#include "pacer.h"
#include "status_names.h"
#include "terminal.h"
#include "termspeed.h"

namespace {

// Printed ahead of the two status tables, with kHelpCardFiles after them. It is a raw literal, so
// its line breaks and indentation reach the user exactly as they stand here.
const char kHelp[] =
    R"(usage: corvane-sim --device-dir DIR [--card FILE ...] [--barcode TEXT] [--log] [--stop-on-eof]
                   [--no-pacing]

Stands in for the terminal's modules so that programs using libcorvane run on a PC.
Creates DIR (if missing) with
  DIR/COM4  a symlink to the slave of a pseudo-terminal: the modules' serial port
  DIR/MIO1  a FIFO: the multi-I/O driver, reading records "code len [byte]"
prints the line  export CORVANE_DEVICE_DIR=DIR  when it is ready, serves until SIGINT or
SIGTERM, then removes COM4 and MIO1 (and DIR when it created it).

Options
  --device-dir DIR  where to create the nodes (required)
  --card FILE       a card file; give it again for more cards. The card module's field holds
                    every type A/B card, ISO/IEC 15693 tag and the PSAM of the files, the EM
                    reader's field the EM card. Examples: tools/corvane-sim/cards/*.card
  --barcode TEXT    what a barcode engine reads when its trigger (line 4) goes low; sent with
                    CR at the end. Without it the engines find no code.
  --log             print every driver record and every frame in hex (to standard error)
  --stop-on-eof     also stop when standard input reaches its end: a parent that holds the
                    write end of a pipe takes the simulator with it when it dies
  --no-pacing       send each answer in one go; by default the modules send at the speed set
                    on COM4, 10 bit times per byte, starting once the request's own wire time
                    is over, as a real UART does
  --help            this text

With --stop-on-eof, standard input also takes commands, one a line:
  insert FILE       put the card of a card file into the card module's field
  remove NAME       take the cards of the card file named NAME (its file name, without the
                    folder) out of the field, as a card leaves it
Each command is confirmed on standard error ("corvane-sim: inserted NAME", "removed NAME") or
refused with the reason. EM cards stay where they are.

Which module hears COM4
  card module, EM reader   route 0, line 1 on, 115200 baud
  barcode engines          route 2, line 8 on, 9600 baud; with line 1 on as well it is the
                           2D engine, else the 1D engine (they look alike on the wire)
  Anyone else, or the right module at the wrong speed, hears nothing and stays silent.
  Line 1 going off resets every card (field off) and powers the PSAM down.

)";

// After the status tables.
const char kHelpCardFiles[] =
    R"(Card file keys (one card per file; "key = value", '#' comments, bytes in hex)
  type = classic1k    uid (4 or 7 bytes), atqa (2, default 04 00), sak (default 08),
                      block N (16 bytes), key-a S / key-b S (6 bytes), access S (4 bytes:
                      trailer bytes 6-9), value N = decimal (value-block layout); unset
                      trailers are FF.. FF 07 80 69 FF..
  type = ultralight   uid (7 bytes), page N (3..15, 4 bytes), lock (2 lock bytes)
  type = cpu-a        uid, atqa, sak (default 20), ats, file FID = bytes
  type = cpu-b        atqb, file FID = bytes
  type = psam         atr, file FID = bytes
  type = iso15693     uid (8 bytes, E0 first as printed; sent least significant first),
                      afi, dsfid, afi-locked/dsfid-locked = yes|no, block N (0..27, 4 bytes),
                      locked = block numbers, ic-reference
  type = em4100       id (5 bytes)
Processor cards and the PSAM answer GET CHALLENGE, SELECT by file identifier, READ BINARY;
other instructions give 6D 00.
)";

// The status and tag error tables are the ones the corvane tool names results by.
void printStatusTable(std::span<const corvane_status::Name> table) {
    for (const corvane_status::Name& n : table) {
        char line[128];
        // A null detail turns the last three pieces into empty strings, so such a row ends after
        // its name without bare parentheses.
        std::snprintf(line, sizeof line, "  %02X %s%s%s%s\n", n.code, n.name,
                      n.detail != nullptr ? " (" : "", n.detail != nullptr ? n.detail : "",
                      n.detail != nullptr ? ")" : "");
        std::cout << line;
    }
}

void printHelp() {
    std::cout << kHelp
              << "Card module status byte (answer byte 4 of the RF frame; EM reader: byte 3)\n";
    printStatusTable(corvane_status::moduleStatuses());
    std::cout << "ISO/IEC 15693 answers carry the tag's flag byte first: 00 on success, 01 "
                 "followed by the\ntag's error code when it refuses (these tags send 01, 02, "
                 "10, 11 and 12):\n";
    printStatusTable(corvane_status::tagErrors());
    std::cout << "\n" << kHelpCardFiles;
}

// Write end of the stop pipe, or -1 until main has made it. The handler reads it, hence volatile
// sig_atomic_t.
volatile sig_atomic_t gStopWrite = -1;

// Turns a signal into a readable pipe, so that the main loop wakes in ppoll and leaves by its
// normal path, with the clean-up that follows. Only write() is used because a handler may call
// nothing but async-signal-safe functions. The pipe is non-blocking: if it were full the byte
// would be lost, but those already in it wake the loop just as well.
void onSignal(int) {
    if (gStopWrite >= 0) {
        char c = 's';
        [[maybe_unused]] ssize_t n = write(gStopWrite, &c, 1);
    }
}

// What the command line asked for. Pacing is on unless switched off; log and stopOnEof are off
// unless asked for.
struct Options {
    std::string dir;
    std::vector<std::string> cards;
    std::string barcode;
    bool log = false;
    bool stopOnEof = false;
    bool pacing = true;
};

// Returns false once the reason has been printed, and main then exits with 2. A repeated --card
// adds to the list, while a repeated --device-dir or --barcode replaces the earlier value.
bool parseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the argument after the option, whatever it looks like: "--barcode --log" makes
        // "--log" the barcode text. It advances the loop's own i through the reference, so the
        // value isn't parsed again as an option.
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) {
                std::cerr << "corvane-sim: " << a << " needs a value\n";
                return false;
            }
            into = argv[++i];
            return true;
        };
        if (a == "--help" || a == "-h") {
            printHelp();
            std::exit(0);
        } else if (a == "--device-dir") {
            if (!value(o.dir)) {
                return false;
            }
        } else if (a == "--card") {
            std::string f;
            if (!value(f)) {
                return false;
            }
            o.cards.push_back(f);
        } else if (a == "--barcode") {
            if (!value(o.barcode)) {
                return false;
            }
        } else if (a == "--log") {
            o.log = true;
        } else if (a == "--stop-on-eof") {
            o.stopOnEof = true;
        } else if (a == "--no-pacing") {
            o.pacing = false;
        } else {
            std::cerr << "corvane-sim: unknown option " << a << " (see --help)\n";
            return false;
        }
    }
    // Catches a missing option and an empty value alike.
    if (o.dir.empty()) {
        std::cerr << "corvane-sim: --device-dir is required (see --help)\n";
        return false;
    }
    return true;
}

// Log lines appear only with --log, warnings in either case. Both go to standard error, which
// leaves standard output to the export line that a caller may want to read.
void report(const sim::Output& out, bool log) {
    if (log) {
        for (const auto& l : out.log) {
            std::cerr << l << '\n';
        }
    }
    for (const auto& w : out.warnings) {
        std::cerr << "corvane-sim: " << w << '\n';
    }
}

// The library reads the port in a polling loop; a full pseudo-terminal is waited for briefly,
// then the rest is dropped as a module would when nobody listens.
void writeAll(int fd, const sim::Bytes& bytes) {
    std::size_t done = 0;
    // Counts waits over the whole call and is not reset by progress: 20 waits of up to 10 ms hold
    // the main loop for about 200 ms at most before the rest is dropped.
    int waits = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        // An interrupted write has sent nothing, so it is tried again without using up a wait.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EAGAIN && waits++ < 20) {
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, 10);
            continue;
        }
        std::cerr << "corvane-sim: COM4: " << bytes.size() - done << " bytes not delivered\n";
        return;
    }
}

// The steady clock doesn't jump when the system time is set. Every time handed to the pacer must
// come from here, since its due times are compared with later readings.
std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The name that "remove" expects: "cards/a.card" gives "a.card".
std::string cardName(const std::string& file) {
    return std::filesystem::path(file).filename().string();
}

// A card file's cards into the field, under the file's name.
std::string insertCardFile(const std::string& file, sim::CardModule& module, sim::EmReader& em,
                           std::string* summary) {
    // Collects the file's cards apart from the field, so that insertCards can put them all under
    // one name. An EM card doesn't pass through here: it goes straight into em.
    sim::CardModule cards;
    std::string err = sim::loadCardFile(file, cards, em, summary);
    if (err.empty()) {
        module.insertCards(std::move(cards), cardName(file));
    }
    return err;
}

// One line of standard input.
void control(const std::string& line, sim::Terminal& terminal) {
    // Splits at the first space only, so a file name may contain spaces: "insert my a.card" gives
    // "insert" and "my a.card". Without a space the whole line is the verb and the argument is
    // empty, which ends as an unknown command; an empty line is ignored.
    const auto space = line.find(' ');
    const std::string verb = line.substr(0, space);
    const std::string what = space == std::string::npos ? "" : line.substr(space + 1);
    if (verb == "insert" && !what.empty()) {
        // Receives an EM card from the file and is dropped with it, so the terminal's EM reader
        // keeps what it got at startup.
        sim::EmReader ignored;
        const std::string err = insertCardFile(what, terminal.module(), ignored, nullptr);
        std::cerr << "corvane-sim: " << (err.empty() ? "inserted " + cardName(what) : err)
                  << std::endl;
    } else if (verb == "remove" && !what.empty()) {
        // Cards given with --card can be removed too, because they went in through insertCardFile
        // under the same kind of name.
        std::cerr << "corvane-sim: "
                  << (terminal.module().removeCards(what) ? "removed " : "no card inserted as ")
                  << what << std::endl;
    } else if (!line.empty()) {
        std::cerr << "corvane-sim: unknown command \"" << line << "\" (insert FILE, remove NAME)"
                  << std::endl;
    }
}

// Removes what this run created, on whichever return main takes. A path is filled in only once its
// node exists and is ours, so a start that fails half way leaves other people's files alone. Once
// this object exists, leave main by return: std::exit would skip the destructor.
struct Nodes {
    std::string dir, com4, mio1, lock;
    bool createdDir = false;
    ~Nodes() {
        if (!com4.empty()) {
            unlink(com4.c_str());
        }
        if (!mio1.empty()) {
            unlink(mio1.c_str());
        }
        if (!lock.empty()) {
            unlink(lock.c_str());  // still held: nobody takes the directory meanwhile
        }
        // Last, because rmdir removes only an empty directory. If someone else has put a file
        // there, the call fails and the directory stays.
        if (createdDir) {
            rmdir(dir.c_str());
        }
    }
};

}  // namespace

// Exit codes: 2 for a bad command line or card file, 1 when the directory or a node can't be set
// up, 0 once the serving loop has ended.
int main(int argc, char** argv) {
    Options opt;
    if (!parseOptions(argc, argv, opt)) {
        return 2;
    }
    sim::CardModule module;
    sim::EmReader em;
    std::vector<std::string> summaries;
    // Cards are loaded before anything is created on disk, so a mistake in a card file leaves no
    // directory or nodes behind. The first bad file ends the run.
    for (const auto& file : opt.cards) {
        std::string summary;
        std::string err = insertCardFile(file, module, em, &summary);
        if (!err.empty()) {
            std::cerr << "corvane-sim: " << err << '\n';
            return 2;
        }
        summaries.push_back(summary);
    }
    // The cards move into the terminal here; later insertions and removals must go through
    // terminal.module().
    sim::Terminal terminal(std::move(module), em, opt.barcode);

    Nodes nodes;
    // Making the directory and learning whether it was there are one step, so createdDir is true
    // only if this very call made it. Missing parent directories are not created.
    if (mkdir(opt.dir.c_str(), 0755) == 0) {
        nodes.createdDir = true;
    } else if (errno != EEXIST) {
        std::cerr << "corvane-sim: " << opt.dir << ": " << std::strerror(errno) << '\n';
        return 1;
    }
    // An absolute path, so that the exported variable also works for a program started in another
    // folder. With a null second argument realpath allocates the result, hence the free below.
    char* real = realpath(opt.dir.c_str(), nullptr);
    if (real == nullptr) {
        std::cerr << "corvane-sim: " << opt.dir << ": " << std::strerror(errno) << '\n';
        return 1;
    }
    nodes.dir = real;
    std::free(real);
    // Must come before symlink and mkfifo: it clears away the COM4 and MIO1 of an owner that is
    // gone, which would otherwise make both fail with EEXIST.
    const sim::DirClaim claim = sim::claimDeviceDir(nodes.dir);
    if (claim.lockFd < 0) {
        std::cerr << "corvane-sim: " << claim.error << '\n';
        return 1;
    }
    // Set only after the claim succeeded; otherwise a refused run would delete the live owner's
    // lock file on its way out.
    nodes.lock = sim::lockFilePath(nodes.dir);

    // The slave can't be opened until grantpt and unlockpt have succeeded. O_NOCTTY keeps the
    // terminal from becoming our controlling one.
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::cerr << "corvane-sim: no pseudo-terminal: " << std::strerror(errno) << '\n';
        return 1;
    }
    std::string slaveName = ptsname(master);
    // Held open for our whole life: the library's closing and reopening of COM4 must never
    // hang up the master side.
    int slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        std::cerr << "corvane-sim: " << slaveName << ": " << std::strerror(errno) << '\n';
        return 1;
    }
    // Raw mode passes bytes through unchanged. With a terminal's usual settings the modules'
    // answers would be echoed back to the master as if they were requests, held until a line end,
    // and have their CR translated.
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    // The read loop on the master ends when read reports EAGAIN, and writeAll relies on the same
    // error to notice a full terminal. A blocking master would stall the whole simulator.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

    std::string com4 = nodes.dir + "/COM4", mio1 = nodes.dir + "/MIO1";
    if (symlink(slaveName.c_str(), com4.c_str()) != 0) {
        std::cerr << "corvane-sim: " << com4 << ": " << std::strerror(errno)
                  << (errno == EEXIST ? " (not a node of ours: remove it if it is not needed)" : "")
                  << '\n';
        return 1;
    }
    nodes.com4 = com4;
    if (mkfifo(mio1.c_str(), 0666) != 0) {
        std::cerr << "corvane-sim: " << mio1 << ": " << std::strerror(errno) << '\n';
        return 1;
    }
    nodes.mio1 = mio1;
    // The reading end goes first: a non-blocking open for writing fails with ENXIO while a FIFO
    // has no reader, whereas this one succeeds without a writer.
    int fifo = open(mio1.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // Our own writer keeps the FIFO from reporting end-of-file each time the library closes it.
    int keepOpen = open(mio1.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fifo < 0 || keepOpen < 0) {
        std::cerr << "corvane-sim: " << mio1 << ": " << std::strerror(errno) << '\n';
        return 1;
    }

    int stopPipe[2];
    if (pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return 1;
    }
    // Set before the handlers are installed, so the first signal they catch already finds the
    // pipe.
    gStopWrite = stopPipe[1];
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    // A reader that closes our output then causes a write error instead of killing the process,
    // which would leave the nodes behind.
    signal(SIGPIPE, SIG_IGN);

    if (opt.log) {
        std::cerr << "corvane-sim: COM4 -> " << slaveName << '\n';
        for (const auto& s : summaries) {
            std::cerr << "corvane-sim: card: " << s << '\n';
        }
    }
    // Printed only when the nodes exist and the handlers are in place, since a parent may start
    // its program on seeing it. endl flushes, so the line arrives at once through a pipe too.
    std::cout << "export CORVANE_DEVICE_DIR=" << nodes.dir << std::endl;

    // Paced bytes are due every 87 microseconds at 115200 baud: wake on time for them.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    sim::Pacer pacer(opt.pacing);
    // Only queues the answers; the bytes reach COM4 at the top of the main loop, when the pacer
    // says they are due.
    auto send = [&](const sim::Output& out, unsigned speed) {
        report(out, opt.log);
        for (const auto& w : out.writes) {
            pacer.send(w, speed, nowNs());
        }
    };
    std::vector<std::uint8_t> buf(4096);
    // Only a parent's pipe: a shell's terminal would stop a simulator in the background.
    bool readStdin = opt.stopOnEof;
    std::string commands;
    // Each round sends what is due, waits for input or the next due time, then handles a stop,
    // commands, driver records and COM4 bytes, in that order. Everything runs on this one thread,
    // so a slow step delays the paced bytes.
    for (;;) {
        const sim::Bytes due = pacer.due(nowNs());
        if (!due.empty()) {
            writeAll(master, due);
        }
        // The indexes are used below: 0 stop, 1 driver, 2 COM4, 3 commands. poll skips a negative
        // descriptor and leaves its revents at 0, so without --stop-on-eof standard input is never
        // touched.
        pollfd fds[4] = {{stopPipe[0], POLLIN, 0},
                         {fifo, POLLIN, 0},
                         {master, POLLIN, 0},
                         {readStdin ? STDIN_FILENO : -1, POLLIN, 0}};
        // The next paced byte first; else a frame left unfinished is dropped after 50 ms.
        const std::int64_t next = pacer.nextDueNs();
        // Only with nothing queued: a wake-up for a paced byte comes long before 50 ms and says
        // nothing about the line being quiet.
        const bool idleCheck = next < 0 && terminal.framePending();
        timespec wait{};
        timespec* timeout = nullptr;
        if (next >= 0) {
            // A due time already past becomes 0, which polls without waiting; a negative timeout
            // would make ppoll fail and end the loop. For example, 1,500,000,000 ns left becomes 1
            // s and 500,000,000 ns.
            const std::int64_t left = std::max<std::int64_t>(next - nowNs(), 0);
            wait = {static_cast<time_t>(left / 1'000'000'000),
                    static_cast<long>(left % 1'000'000'000)};
            timeout = &wait;
        } else if (idleCheck) {
            wait = {0, 50'000'000};
            timeout = &wait;
        }
        // ppoll takes nanoseconds; poll's whole milliseconds are too coarse for bytes 87
        // microseconds apart. A null timeout waits until something happens.
        int n = ppoll(fds, 4, timeout, nullptr);
        // After SIGINT or SIGTERM the handler's byte is already in the pipe, so the next round
        // sees it and stops.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            std::cerr << "corvane-sim: poll: " << std::strerror(errno) << '\n';
            break;
        }
        if (fds[0].revents != 0) {
            break;
        }
        if (fds[3].revents != 0) {
            char input[256];
            // A hang-up with nothing left to read counts as end of file. While data remains POLLIN
            // is set as well, so complete commands sent just before the parent closed the pipe are
            // still carried out.
            const ssize_t got =
                (fds[3].revents & POLLIN) != 0 ? read(STDIN_FILENO, input, sizeof input) : 0;
            if (got <= 0) {
                break;  // the parent has gone
            } else {
                // A read may end in the middle of a line: "insert a.ca" stays here until "rd" and
                // the newline arrive. One read may also bring several commands, which run in
                // order.
                commands.append(input, static_cast<std::size_t>(got));
                for (auto end = commands.find('\n'); end != std::string::npos;
                     end = commands.find('\n')) {
                    control(commands.substr(0, end), terminal);
                    commands.erase(0, end + 1);
                }
                if (commands.size() > 4096) {
                    commands.clear();  // no line is that long
                }
            }
        }
        // The wait ran out with no input. Either the line has been quiet for 50 ms, or a paced
        // byte is due and the top of the loop sends it.
        if (n == 0) {
            if (idleCheck) {
                report(terminal.lineIdle(), opt.log);
            }
            continue;
        }
        // The driver first: the library switches lines and routes before it talks on COM4.
        for (;;) {
            // Read without looking at revents, so records that arrived after ppoll returned still
            // take effect before the COM4 bytes below. The FIFO is non-blocking, so an empty one
            // ends the loop.
            ssize_t got = read(fifo, buf.data(), buf.size());
            if (got <= 0) {
                break;
            }
            // Asked anew for each chunk, because the program may change the baud rate at any time.
            // The slave is the side on which it sets it.
            const unsigned speed = sim::ttySpeed(slave);
            send(terminal.driverBytes(buf.data(), static_cast<std::size_t>(got), speed), speed);
        }
        if ((fds[2].revents & POLLIN) != 0) {
            for (;;) {
                ssize_t got = read(master, buf.data(), buf.size());
                if (got <= 0) {
                    break;
                }
                const unsigned speed = sim::ttySpeed(slave);
                // Comes before send, so that the pacer knows of the request's wire time before the
                // answer is queued. At 115200 baud an 8-byte request takes 80 bit times, about 694
                // microseconds.
                pacer.received(static_cast<std::size_t>(got), speed, nowNs());
                send(terminal.comBytes(buf.data(), static_cast<std::size_t>(got), speed), speed);
            }
        }
    }
    if (opt.log) {
        std::cerr << "corvane-sim: stopping, removing " << com4 << " and " << mio1 << '\n';
    }
    // The nodes themselves go afterwards, when the destructor of nodes runs on return.
    close(keepOpen);
    close(fifo);
    close(slave);
    close(master);
    return 0;
}
