// UTF-8 to code points and back, for counting and editing characters rather than bytes.
#pragma once
#include <string>

// A malformed sequence becomes U+FFFD, one per byte that cannot start a character.
std::u32string Utf8Decode(const std::string& utf8);
std::string Utf8Encode(const std::u32string& text);
