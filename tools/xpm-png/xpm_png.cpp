// xpm_png.cpp - turns an XPM drawing into a square RGBA PNG of a given size, for the icon
// theme's fixed sizes. Scaling averages the source pixels each target pixel covers, so whole
// multiples stay sharp and smaller sizes keep the drawing's proportions.
//
// usage: xpm-png INPUT.xpm SIZE OUTPUT.png
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Converts a drawing in three steps: readXpm parses the text into an Image, scale resamples it to
// a square, and encodePng packs the result into PNG bytes. Colours stay as straight-alpha doubles
// until encodePng rounds them to bytes, so scaling loses nothing to early rounding. Problems end
// the program through fail with status 1. The output is opened only once the whole PNG is in
// memory, so bad input leaves an existing output file untouched.
struct Rgba {
    double r = 0, g = 0, b = 0, a = 0;  // straight colour, alpha 0..1
};

// Pixels are stored row by row, so (x, y) is at y * width + x, and the vector must hold width *
// height entries.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgba> pixels;
};

// Being noreturn, it lets callers check and carry on without an else branch or a dummy return
// value.
[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "xpm-png: %s\n", why.c_str());
    std::exit(1);
}

// The quoted strings of the file, in order; that is all of an XPM that matters here.
std::vector<std::string> quotedStrings(const std::string& text) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while ((pos = text.find('"', pos)) != std::string::npos) {
        const std::size_t end = text.find('"', pos + 1);
        if (end == std::string::npos)
            fail("unterminated string");
        out.push_back(text.substr(pos + 1, end - pos - 1));
        // Steps past the closing quote; otherwise the next search would take it for an opening
        // one.
        pos = end + 1;
    }
    return out;
}

// Looks for the key c and takes the word after it, skipping entries for other keys: "m white c
// #FF8000" yields #FF8000. If no colour is found the string stays empty and fails the length check
// below.
Rgba parseColour(const std::string& entry) {
    std::istringstream in(entry);
    std::string word;
    std::string colour;
    while (in >> word) {
        if (word == "c" && in >> colour)
            break;
    }
    if (colour == "None" || colour == "none")
        return Rgba{};
    if (colour.size() != 7 || colour[0] != '#')
        fail("only #RRGGBB and None colours are supported, got '" + colour + "'");
    const unsigned long v = std::strtoul(colour.c_str() + 1, nullptr, 16);
    // Moves one byte down and maps it to 0..1. For #FF8000, shift 16 gives 255 / 255 = 1.0, shift
    // 8 gives 128 / 255, about 0.502, and shift 0 gives 0.
    const auto channel = [v](int shift) {
        return static_cast<double>((v >> shift) & 0xFF) / 255.0;
    };
    return Rgba{channel(16), channel(8), channel(0), 1.0};
}

// Expects the strings in XPM order: the header, one line for each colour, then one line for each
// pixel row. Strings beyond those are ignored.
Image readXpm(const std::string& path) {
    std::ifstream file(path);
    if (!file)
        fail("cannot read " + path);
    std::stringstream text;
    text << file.rdbuf();
    const std::vector<std::string> strings = quotedStrings(text.str());
    if (strings.empty())
        fail(path + " holds no XPM header");
    int width = 0, height = 0, colours = 0, perPixel = 0;
    // Reads just the first four numbers, so a header that goes on with a hotspot still passes. The
    // limits keep the sizes and index sums below well inside int range.
    if (std::sscanf(strings[0].c_str(), "%d %d %d %d", &width, &height, &colours, &perPixel) != 4 ||
        width <= 0 || height <= 0 || width > 4096 || height > 4096 || colours <= 0 ||
        perPixel <= 0 || perPixel > 4)
        fail("bad XPM header '" + strings[0] + "'");
    // Guards the indexing that follows. A drawing 16 rows high with 3 colours needs 1 + 3 + 16 =
    // 20 strings.
    if (strings.size() < 1 + static_cast<std::size_t>(colours) + static_cast<std::size_t>(height))
        fail("the XPM is shorter than its header says");
    std::map<std::string, Rgba> palette;
    for (int i = 1; i <= colours; ++i) {
        const std::string& line = strings[static_cast<std::size_t>(i)];
        if (line.size() < static_cast<std::size_t>(perPixel))
            fail("bad colour line '" + line + "'");
        // The key is cut by length and not read as a word, because a space is a valid pixel
        // character. If a key is defined twice, the later line wins.
        palette[line.substr(0, static_cast<std::size_t>(perPixel))] =
            parseColour(line.substr(static_cast<std::size_t>(perPixel)));
    }
    Image image{width, height, {}};
    for (int y = 0; y < height; ++y) {
        const std::string& row =
            strings[1 + static_cast<std::size_t>(colours) + static_cast<std::size_t>(y)];
        // An exact match keeps each substr below in range: 16 pixels of 2 characters need a row of
        // 32.
        if (row.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(perPixel))
            fail("row " + std::to_string(y) + " has the wrong length");
        for (int x = 0; x < width; ++x) {
            const auto found = palette.find(
                row.substr(static_cast<std::size_t>(x) * static_cast<std::size_t>(perPixel),
                           static_cast<std::size_t>(perPixel)));
            if (found == palette.end())
                fail("row " + std::to_string(y) + " uses an undefined colour");
            image.pixels.push_back(found->second);
        }
    }
    return image;
}

// Area average in premultiplied alpha, so transparent pixels lend no colour to the edges.
Image scale(const Image& src, int size) {
    // All target pixels start out fully transparent, and those that cover nothing visible stay
    // that way.
    Image out{size, size, std::vector<Rgba>(static_cast<std::size_t>(size) * size)};
    // Source pixels per target pixel, separately for each axis. From 48 to 32 this is 1.5; from 16
    // to 32 it is 0.5, so neighbouring targets share a source pixel.
    const double sx = static_cast<double>(src.width) / size;
    const double sy = static_cast<double>(src.height) / size;
    for (int ty = 0; ty < size; ++ty) {
        for (int tx = 0; tx < size; ++tx) {
            // The target pixel's rectangle in source coordinates. With a ratio of 1.5, tx = 1
            // covers 1.5 to 3.0, which is half of source pixel 1 and all of pixel 2.
            const double x0 = tx * sx, x1 = x0 + sx, y0 = ty * sy, y1 = y0 + sy;
            Rgba sum;
            double area = 0;
            // Starts at the first row touched, even if only partly. The height test also stops a
            // y1 that rounding has pushed slightly past the last row from reading outside the
            // image.
            for (int y = static_cast<int>(y0); y < src.height && y < y1; ++y) {
                const double h = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
                for (int x = static_cast<int>(x0); x < src.width && x < x1; ++x) {
                    const double w = std::min<double>(x + 1, x1) - std::max<double>(x, x0);
                    if (w <= 0 || h <= 0)
                        continue;
                    const Rgba& p = src.pixels[static_cast<std::size_t>(y) *
                                                   static_cast<std::size_t>(src.width) +
                                               static_cast<std::size_t>(x)];
                    const double k = w * h;
                    sum.r += p.r * p.a * k;
                    sum.g += p.g * p.a * k;
                    sum.b += p.b * p.a * k;
                    sum.a += p.a * k;
                    area += k;
                }
            }
            Rgba& t = out.pixels[static_cast<std::size_t>(ty) * static_cast<std::size_t>(size) +
                                 static_cast<std::size_t>(tx)];
            // Dividing by sum.a undoes the premultiplication, while alpha is averaged over the
            // whole area. One opaque red and one transparent pixel of equal weight give full red
            // at alpha 0.5, not dark red. The test avoids 0 / 0 when everything covered is
            // transparent.
            if (sum.a > 0)
                t = Rgba{sum.r / sum.a, sum.g / sum.a, sum.b / sum.a, sum.a / area};
        }
    }
    return out;
}

// --- PNG: one IDAT of stored (uncompressed) deflate blocks; icons are small.

std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    // The table for the CRC that PNG prescribes, in its bit-reversed form, built once on the first
    // call.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // Inverting on entry and again on return lets a caller pass an earlier result as crc to
    // continue over more data.
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Most significant byte first, as PNG wants its integers; the zlib checksum uses the same order.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The length counts the data alone, but the CRC also covers the type, which is why both are joined
// first. The type must have at least four characters.
void chunk(std::vector<std::uint8_t>& png, const char* type,
           const std::vector<std::uint8_t>& data) {
    put32(png, static_cast<std::uint32_t>(data.size()));
    std::vector<std::uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    png.insert(png.end(), typed.begin(), typed.end());
    put32(png, crc32(typed.data(), typed.size()));
}

// Wraps the bytes in a zlib stream without compressing them. The do loop runs at least once, so
// even empty input gets the final block that a valid stream needs.
std::vector<std::uint8_t> zlibStored(const std::vector<std::uint8_t>& raw) {
    std::vector<std::uint8_t> z{0x78, 0x01};
    std::size_t pos = 0;
    do {
        // A stored block has a 16-bit length. A 128 x 128 icon has 128 * 513 = 65664 raw bytes and
        // becomes blocks of 65535 and 129.
        const std::size_t n = std::min<std::size_t>(raw.size() - pos, 65535);
        const bool last = pos + n == raw.size();
        z.push_back(last ? 1 : 0);
        // The length goes low byte first, followed by its complement, which decoders check: 129 is
        // written as 81 00 7E FF.
        z.push_back(static_cast<std::uint8_t>(n));
        z.push_back(static_cast<std::uint8_t>(n >> 8));
        z.push_back(static_cast<std::uint8_t>(~n));
        z.push_back(static_cast<std::uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
                 raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
    } while (pos < raw.size());
    // Adler-32 over the raw bytes, not over the block headers. Reducing at each step keeps both
    // sums below 65521, so b fits in the upper half.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, b << 16 | a);
    return z;
}

// Adding 0.5 rounds to nearest, so 0.5 becomes 128. The clamp comes before the cast because
// converting an out-of-range double to a byte is undefined.
std::uint8_t channel(double v) {
    return static_cast<std::uint8_t>(std::min(255.0, std::max(0.0, v * 255.0 + 0.5)));
}

// Each row becomes one filter byte and then four bytes per pixel, so a row 32 pixels wide takes
// 129 bytes. PNG stores straight alpha, as Rgba does, so no conversion is needed.
std::vector<std::uint8_t> encodePng(const Image& image) {
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < image.height; ++y) {
        raw.push_back(0);  // filter: none
        for (int x = 0; x < image.width; ++x) {
            const Rgba& p =
                image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                             static_cast<std::size_t>(x)];
            for (double v : {p.r, p.g, p.b, p.a})
                raw.push_back(channel(v));
        }
    }
    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    put32(header, static_cast<std::uint32_t>(image.width));
    put32(header, static_cast<std::uint32_t>(image.height));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, no interlace
    // IHDR has to come first and IEND last for decoders to accept the file.
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", zlibStored(raw));
    chunk(png, "IEND", {});
    return png;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4)
        fail("usage: xpm-png INPUT.xpm SIZE OUTPUT.png");
    const int size = std::atoi(argv[2]);
    // Also catches text that is no number, for which atoi returns 0. Digits followed by other
    // characters pass, so "48x" counts as 48.
    if (size <= 0 || size > 4096)
        fail(std::string("bad size ") + argv[2]);
    const std::vector<std::uint8_t> png = encodePng(scale(readXpm(argv[1]), size));
    // Binary mode matters where text streams translate newlines, since the PNG signature and data
    // contain such bytes.
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // A failed open is caught here too, because the stream stays in its failed state through the
    // write.
    if (!out)
        fail(std::string("cannot write ") + argv[3]);
    return 0;
}
