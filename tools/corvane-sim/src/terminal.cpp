#include "terminal.h"

#include <algorithm>

namespace sim {

Listener listener(int route, std::uint16_t lines, unsigned speed) {
    bool line1 = (lines & 1u << 1) != 0, line8 = (lines & 1u << 8) != 0;
    if (route == 0 && line1 && speed == Terminal::kCardSpeed) {
        return Listener::CardModule;
    }
    if (route == 2 && line8 && speed == Terminal::kBarcodeSpeed) {
        return line1 ? Listener::BarcodeEngine2D : Listener::BarcodeEngine1D;
    }
    return Listener::None;
}

std::string silence(int route, std::uint16_t lines, unsigned speed) {
    std::string routeText = route < 0 ? "no route" : "route " + std::to_string(route);
    std::string why =
        routeText + ", " + describeLines(lines) + ", " + std::to_string(speed) + " baud";
    if (route == 0) {
        why += (lines & 1u << 1) == 0 ? ": card module unpowered (line 1 off)"
                                      : ": card module talks at 115200";
    } else if (route == 2) {
        why += (lines & 1u << 8) == 0 ? ": barcode engines unpowered (line 8 off)"
                                      : ": barcode engines talk at 9600";
    } else {
        why += ": no module of ours on this route";
    }
    return why;
}

const char* statusName(std::uint8_t status) {
    switch (status) {
        case kOk:
            return "ok";
        case kNoCard:
            return "no card";
        case kAuthFailed:
            return "authentication failed";
        case kNotAuthenticated:
            return "not authenticated";
        case kDenied:
            return "denied";
        case kNotValue:
            return "not a value block";
        case kBadParameter:
            return "bad parameter";
        case kOverflow:
            return "value overflow";
        case kNoTransfer:
            return "nothing to transfer";
        case kUnknownCommand:
            return "unknown command";
        case kNotActivated:
            return "card not activated";
        case kWrongCardType:
            return "wrong card type";
        default:
            return "?";
    }
}

Output Terminal::driverBytes(const std::uint8_t* data, std::size_t size, unsigned speed) {
    Output out;
    for (const DriverRecord& r : driver_.feed(data, size)) {
        std::string text = "MIO1  " + toHex(r.raw);
        text.resize(std::max<std::size_t>(text.size(), 16), ' ');
        if (!r.valid) {
            out.warnings.push_back(text + " skipped: " + r.note);
            continue;
        }
        out.log.push_back(text + " " + r.note);
        auto fell = [&](int line) {
            return (r.linesBefore >> line & 1) != 0 && (r.linesAfter >> line & 1) == 0;
        };
        if (fell(1)) {
            // The field goes with the power: every card starts afresh next time.
            module_.powerOff();
            parser_.flush();
            out.log.push_back("      card module and EM reader off");
        }
        if (fell(4)) {
            Listener who = listener(r.routeAfter, r.linesAfter, speed);
            if (who != Listener::BarcodeEngine1D && who != Listener::BarcodeEngine2D) {
                out.log.push_back("      trigger pulled, no engine hears it: " +
                                  silence(r.routeAfter, r.linesAfter, speed));
                continue;
            }
            const char* name = who == Listener::BarcodeEngine1D ? "1D" : "2D";
            if (barcode_.empty()) {
                out.log.push_back(std::string("      trigger pulled: the ") + name +
                                  " engine finds no code (no --barcode)");
                continue;
            }
            std::string code = barcode_ + "\r";
            for (std::size_t i = 0; i < code.size(); i += kBarcodePiece) {
                std::string piece = code.substr(i, kBarcodePiece);
                out.writes.emplace_back(piece.begin(), piece.end());
            }
            out.log.push_back(
                "COM4< " + toHex(reinterpret_cast<const std::uint8_t*>(code.data()), code.size()) +
                "  " + name + " barcode engine: \"" + barcode_ + "\" + CR");
        }
    }
    return out;
}

Output Terminal::comBytes(const std::uint8_t* data, std::size_t size, unsigned speed) {
    Output out;
    Listener who = listener(driver_.route(), driver_.lines(), speed);
    if (who != Listener::CardModule) {
        if (parser_.pending()) {
            parser_.flush();
        }
        out.log.push_back("COM4> " + toHex(data, size) +
                          "  not heard: " + silence(driver_.route(), driver_.lines(), speed));
        return out;
    }
    for (const WireItem& item : parser_.feed(data, size)) {
        answer(item, out);
    }
    return out;
}

Output Terminal::lineIdle() {
    Output out;
    for (const WireItem& item : parser_.flush()) {
        out.warnings.push_back("COM4> " + toHex(item.raw) + "  dropped: unfinished frame");
    }
    return out;
}

void Terminal::answer(const WireItem& item, Output& out) {
    switch (item.kind) {
        case WireItem::Kind::Junk:
            out.warnings.push_back("COM4> " + toHex(item.raw) + "  dropped: starts no frame");
            return;
        case WireItem::Kind::BadFrame:
            out.warnings.push_back("COM4> " + toHex(item.raw) +
                                   "  dropped: wrong check byte or end byte");
            return;
        case WireItem::Kind::Rf: {
            Reply r = module_.handle(item.command, item.data);
            Bytes frame = rfAnswer(item.command, r.status, r.data);
            out.log.push_back("COM4> " + toHex(item.raw) +
                              "  card module: " + CardModule::commandName(item.command));
            out.log.push_back("COM4< " + toHex(frame) + "  status " + toHex(&r.status, 1) + " (" +
                              statusName(r.status) + ")");
            out.writes.push_back(std::move(frame));
            return;
        }
        case WireItem::Kind::Em: {
            Reply r = em_.handle(item.command, item.data);
            Bytes frame = emAnswer(item.command, r.status, r.data);
            out.log.push_back("COM4> " + toHex(item.raw) + "  EM reader: " +
                              (item.command == EmReader::kReadId    ? "read ID"
                               : item.command == EmReader::kReadRaw ? "read raw data"
                                                                    : "unknown command"));
            out.log.push_back("COM4< " + toHex(frame) + "  status " + toHex(&r.status, 1) + " (" +
                              statusName(r.status) + ")");
            out.writes.push_back(std::move(frame));
            return;
        }
    }
}

}  // namespace sim
