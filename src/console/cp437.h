#pragma once

#include <cstdint>
#include <string>

namespace quorble {

// A one-character text of a code page 437 character code, as the program prints it.
inline std::string character(int code) {
  return std::string(1, static_cast<char>(code));
}

// The Unicode code point shown for a code page 437 character code. Codes 0 and 32 are blanks.
char32_t cp437ToUnicode(std::uint8_t code);

// UTF-8 bytes of a code point.
void appendUtf8(std::string& out, char32_t codePoint);

// A code page 437 text as UTF-8, for readable test assertions and plain-text dumps.
std::string cp437ToUtf8(const std::string& text);

}  // namespace quorble
