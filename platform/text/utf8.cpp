// UTF-8 to code points and back.
#include "platform/text/text.h"

namespace {
constexpr char32_t Replacement = 0xFFFD;

// A result of 0 marks a byte that cannot start a character: a continuation byte (0x80 to 0xBF),
// 0xC0 and 0xC1, which could only spell values below 0x80 in two bytes, and 0xF5 up, which would
// pass 0x10FFFF.
int Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool Valid(char32_t c, int length) {
  // Indexed by sequence length, to refuse overlong forms: E0 80 80 decodes to 0, below the 0x800
  // that three bytes must reach.
  static constexpr char32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
  return c >= Least[length] && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}
}  // namespace

std::u32string Utf8Decode(const std::string& utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    auto lead = static_cast<unsigned char>(utf8[i]);
    int n = Length(lead);
    if (n == 0 || i + n > utf8.size()) {
      out += Replacement;
      ++i;
      continue;
    }
    // The mask drops the length bits. For E3 81 82, n is 3 and the mask 0x0F, so c goes 0x3, 0xC1,
    // 0x3042.
    char32_t c = n == 1 ? lead : lead & (0x7F >> n);
    bool ok = true;
    for (int k = 1; k < n && ok; ++k) {
      auto b = static_cast<unsigned char>(utf8[i + k]);
      ok = (b & 0xC0) == 0x80;
      c = (c << 6) | (b & 0x3F);
    }
    if (!ok || !Valid(c, n)) {
      out += Replacement;
      // Steps one byte, not n, so that good characters after a bad lead survive: E3 41 42 gives
      // U+FFFD, "A", "B".
      ++i;
      continue;
    }
    out += c;
    i += n;
  }
  return out;
}

std::string Utf8Encode(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = Replacement;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}
