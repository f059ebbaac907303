// utf8.h - the console's text: UTF-8 in std::string, code points as char32_t, file paths as
// std::filesystem::path. A front end converts to its toolkit's strings at its edge.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Code points that are no scalar value (surrogates, past U+10FFFF) become U+FFFD.
void AppendUtf8(std::string& out, char32_t c);
std::string ToUtf8(std::u32string_view text);
// A wide text of the platform: UTF-32 where wchar_t has 32 bits, UTF-16 where it has 16.
std::string ToUtf8(std::wstring_view text);
std::u32string ToUtf32(std::wstring_view text);
// Ill-formed sequences become one U+FFFD per byte.
std::u32string FromUtf8(std::string_view text);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool IsValidUtf8(std::string_view bytes);
// Length of the well-formed UTF-8 sequence at the start of bytes (1..4), 0 when none is.
std::size_t Utf8SequenceLength(std::string_view bytes);

// Control characters (below U+0020, and U+007F) as blanks: one chunk stays one line, in the
// lists and in files. UTF-8 never uses these bytes inside a sequence.
void BlankControls(std::string& strLine);

// A path from its UTF-8 name and back, on every platform.
std::filesystem::path PathFromUtf8(std::string_view name);
std::string Utf8OfPath(const std::filesystem::path& path);
