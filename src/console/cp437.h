#pragma once

#include <cstdint>
#include <string>

namespace quorble {

// The Unicode code point shown for a code page 437 character code. Codes 0 and 32 are blanks.
char32_t cp437ToUnicode(std::uint8_t code);

// UTF-8 bytes of a code point.
void appendUtf8(std::string& out, char32_t codePoint);

// A code page 437 text as UTF-8, for readable test assertions and plain-text dumps.
std::string cp437ToUtf8(const std::string& text);

}  // namespace quorble
