/*
 * Builds frames for both framings and cuts a byte stream back into them. LEN counts itself, the
 * command, the data and the check byte, and the check byte is the XOR from LEN through the last
 * data byte. Builders and parser must agree on this. The parser consumes its buffer from the front
 * and stops at the first frame that is still incomplete.
 */
#include "frames.h"

#include <algorithm>

namespace sim {

std::uint8_t xorOf(const std::uint8_t* begin, const std::uint8_t* end) {
    std::uint8_t x = 0;
    for (const std::uint8_t* p = begin; p < end; ++p) {
        x ^= *p;
    }
    return x;
}

namespace {

Bytes answer(bool rf, std::uint8_t command, std::uint8_t status, const Bytes& data) {
    std::size_t m = std::min(data.size(), kMaxAnswerData);
    Bytes frame;
    if (rf) {
        frame.push_back(0xA5);
    }
    frame.push_back(0x02);
    std::size_t lenIndex = frame.size();
    // The cap on m keeps this within a byte: 251 + 4 = 255.
    frame.push_back(static_cast<std::uint8_t>(m + 4));
    frame.push_back(command);
    frame.push_back(status);
    append(frame, data.data(), data.data() + m);
    frame.push_back(xorOf(frame.data() + lenIndex, frame.data() + frame.size()));
    frame.push_back(0x03);
    return frame;
}

// Data must not exceed 252 bytes, as LEN is one byte and 252 + 3 = 255. Command 10 without data
// gives 02 03 10 13 03, where 13 is 03 XOR 10.
Bytes request(bool rf, std::uint8_t command, const Bytes& data) {
    Bytes frame;
    if (rf) {
        frame.push_back(0xA5);
    }
    frame.push_back(0x02);
    std::size_t lenIndex = frame.size();
    frame.push_back(static_cast<std::uint8_t>(data.size() + 3));
    frame.push_back(command);
    append(frame, data);
    frame.push_back(xorOf(frame.data() + lenIndex, frame.data() + frame.size()));
    frame.push_back(0x03);
    return frame;
}

}  // namespace

Bytes rfAnswer(std::uint8_t command, std::uint8_t status, const Bytes& data) {
    return answer(true, command, status, data);
}
Bytes emAnswer(std::uint8_t command, std::uint8_t status, const Bytes& data) {
    return answer(false, command, status, data);
}
Bytes rfRequest(std::uint8_t command, const Bytes& data) {
    return request(true, command, data);
}
Bytes emRequest(std::uint8_t command, const Bytes& data) {
    return request(false, command, data);
}

std::vector<WireItem> FrameParser::feed(const std::uint8_t* data, std::size_t size) {
    buffer_.insert(buffer_.end(), data, data + size);
    std::vector<WireItem> items;
    std::size_t pos = 0;
    // Moves pos past the bytes it takes. The reference it returns holds only until the next item
    // is added.
    auto take = [&](WireItem::Kind kind, std::size_t count) -> WireItem& {
        if (kind == WireItem::Kind::Junk && !items.empty() &&
            items.back().kind == WireItem::Kind::Junk) {
            // One run of junk is one item, however it was found.
            auto from = buffer_.begin() + static_cast<std::ptrdiff_t>(pos);
            items.back().raw.insert(items.back().raw.end(), from,
                                    from + static_cast<std::ptrdiff_t>(count));
            pos += count;
            return items.back();
        }
        WireItem item{kind,
                      0,
                      {},
                      Bytes(buffer_.begin() + static_cast<std::ptrdiff_t>(pos),
                            buffer_.begin() + static_cast<std::ptrdiff_t>(pos + count))};
        pos += count;
        items.push_back(std::move(item));
        return items.back();
    };
    while (pos < buffer_.size()) {
        const std::uint8_t* p = buffer_.data() + pos;
        std::size_t avail = buffer_.size() - pos;
        bool rf = p[0] == 0xA5;
        if (!rf && p[0] != 0x02) {
            std::size_t n = 1;
            while (n < avail && p[n] != 0xA5 && p[n] != 0x02) {
                ++n;
            }
            take(WireItem::Kind::Junk, n);
            continue;
        }
        // RF: A5 02 LEN ..., LEN + 3 bytes in all; EM: 02 LEN ..., LEN + 2 bytes.
        std::size_t head = rf ? 2 : 1;
        // Only the A5 is dropped, because the next byte may start a frame itself, as in A5 A5 02.
        if (rf && avail >= 2 && p[1] != 0x02) {
            take(WireItem::Kind::Junk, 1);
            continue;
        }
        if (avail <= head) {
            break;  // the length byte is still to come
        }
        std::size_t len = p[head];
        // LEN cannot be below 3, as it counts itself, the command and the check byte. After a
        // dropped A5, the 02 behind it is tried as an EM start, fails on the same LEN and joins
        // the same junk item.
        if (len < 3) {
            take(WireItem::Kind::Junk, 1);
            continue;
        }
        std::size_t total = len + head + 1;
        if (avail < total) {
            break;
        }
        // The end is exclusive, so the check byte stays out. For 02 03 10 13 03, head is 1 and
        // total is 5: p[1] and p[2] are summed and compared with p[3].
        std::uint8_t bcc = xorOf(p + head, p + total - 2);
        if (bcc != p[total - 2] || p[total - 1] != 0x03) {
            // The length is taken at its word here: the whole span goes, along with any start
            // bytes inside it.
            take(WireItem::Kind::BadFrame, total);
            continue;
        }
        WireItem& item = take(rf ? WireItem::Kind::Rf : WireItem::Kind::Em, total);
        item.command = item.raw[head + 1];
        item.data.assign(item.raw.begin() + static_cast<std::ptrdiff_t>(head + 2),
                         item.raw.end() - 2);
    }
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(pos));
    return items;
}

std::vector<WireItem> FrameParser::flush() {
    std::vector<WireItem> items;
    if (!buffer_.empty()) {
        items.push_back(WireItem{WireItem::Kind::Junk, 0, {}, buffer_});
        buffer_.clear();
    }
    return items;
}

}  // namespace sim
