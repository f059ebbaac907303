// terminal.h - the terminal behind the device directory, without any file descriptor: the
// multi-I/O driver, which module the shared UART reaches, and what that module answers. The
// program feeds it the bytes of MIO1 and COM4 and the port speed, and writes what it returns.
#pragma once

#include <string>
#include <vector>

#include "bytes.h"
#include "driver.h"
#include "frames.h"
#include "module.h"

namespace sim {

struct Output {
    std::vector<Bytes> writes;          // to COM4, each in one write, in order
    std::vector<std::string> log;       // with --log
    std::vector<std::string> warnings;  // always: records and frames that were thrown away
};

enum class Listener { None, CardModule, BarcodeEngine1D, BarcodeEngine2D };

// Who hears COM4 with this route, these lines and this speed. The card module and the EM
// reader share route 0, power line 1 and 115200 baud; the barcode engines route 2, power line
// 8 and 9600 baud, the 2D engine also line 1. Both engines look alike on the wire: with line 1
// on it is the 2D engine that answers, otherwise the 1D engine.
Listener listener(int route, std::uint16_t lines, unsigned speed);
// Why nobody hears, for the log ("route 2", "line 1 off", "9600 baud").
std::string silence(int route, std::uint16_t lines, unsigned speed);
const char* statusName(std::uint8_t status);

class Terminal {
public:
    static constexpr unsigned kCardSpeed = 115200;
    static constexpr unsigned kBarcodeSpeed = 9600;
    static constexpr std::size_t kBarcodePiece = 8;

    Terminal(CardModule module, EmReader em, std::string barcode)
        : module_(std::move(module)), em_(em), barcode_(std::move(barcode)) {}

    // `speed`: COM4's speed when the bytes were read.
    Output driverBytes(const std::uint8_t* data, std::size_t size, unsigned speed);
    Output comBytes(const std::uint8_t* data, std::size_t size, unsigned speed);
    // COM4 has been quiet for a while: an unfinished frame is dropped.
    Output lineIdle();
    bool framePending() const { return parser_.pending(); }

    const MioDriver& driver() const { return driver_; }
    CardModule& module() { return module_; }

private:
    void answer(const WireItem& item, Output& out);

    MioDriver driver_;
    CardModule module_;
    EmReader em_;
    std::string barcode_;
    FrameParser parser_;
};

}  // namespace sim
