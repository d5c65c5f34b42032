// The two number-to-text conversions and the lenient number reader that the score file,
// the table and the dialogs share. Exact on digit strings, so no locale and no float rounding.
#pragma once
#include <cstdint>
#include <string>

// Leading-space conversion: a space before a number that is not negative (5 -> " 5", -1 -> "-1").
inline std::string NumberText(int64_t n) { return (n < 0 ? "" : " ") + std::to_string(n); }

// A number item of the score file: sign character (space or minus), digits, one space.
inline std::string NumberItem(int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  return (n < 0 ? "-" : " ") + digits + " ";
}

struct ScannedNumber {
  bool found = false;  // at least one digit
  bool negative = false;
  std::string whole;     // digits before the point, may be empty
  std::string fraction;  // digits after the point
};

// Reads a decimal number from the start of text: blanks are skipped anywhere, one sign may
// lead, one point may follow the digits, and reading stops at the first character that cannot
// continue the number. No exponents and no radix prefixes.
inline ScannedNumber ScanNumber(const std::string& text) {
  ScannedNumber n;
  bool signSeen = false, pointSeen = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    if ((c == '-' || c == '+') && !signSeen && !pointSeen && n.whole.empty()) {
      signSeen = true;
      n.negative = c == '-';
    } else if (c == '.' && !pointSeen) {
      pointSeen = true;
      signSeen = true;
    } else if (c >= '0' && c <= '9') {
      signSeen = true;
      (pointSeen ? n.fraction : n.whole) += c;
      n.found = true;
    } else {
      break;
    }
  }
  return n;
}

// The number rounded to the nearest whole number, halves to even, as digits without leading
// zeros ("0" for zero); negative tells the sign of a non-zero result.
inline std::string RoundedDigits(const ScannedNumber& n, bool& negative) {
  std::string digits = n.whole.empty() ? "0" : n.whole;
  size_t lead = digits.find_first_not_of('0');
  digits = lead == std::string::npos ? "0" : digits.substr(lead);
  bool up = false;
  if (!n.fraction.empty()) {
    char first = n.fraction[0];
    bool restNonZero = n.fraction.find_first_not_of('0', 1) != std::string::npos;
    bool odd = (digits.back() - '0') % 2 == 1;
    up = first > '5' || (first == '5' && (restNonZero || odd));
  }
  if (up) {
    size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) digits.insert(digits.begin(), '1');
    else ++digits[i - 1];
  }
  negative = n.negative && digits != "0";
  return digits;
}

// The rounded number held in 64 bits, clamped to that range.
inline int64_t RoundedValue(const ScannedNumber& n) {
  bool negative = false;
  std::string digits = RoundedDigits(n, negative);
  int64_t v = 0;
  for (char c : digits) {
    int d = c - '0';
    if (v > (INT64_MAX - d) / 10) return negative ? INT64_MIN : INT64_MAX;
    v = v * 10 + d;
  }
  return negative ? -v : v;
}

// The value as a double, for comparisons with fractions kept.
inline double NumberValue(const ScannedNumber& n) {
  double v = 0;
  for (char c : n.whole) v = v * 10 + (c - '0');
  double scale = 0.1;
  for (char c : n.fraction) {
    v += (c - '0') * scale;
    scale /= 10;
  }
  return n.negative ? -v : v;
}
