// The settings reader on any bytes: it never fails, every complaint names a line the text
// has, and what the writer makes of whatever it took reads back the same, with no complaint.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>
#include "storage/settingsfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  Settings s = DefaultSettings();
  std::vector<std::string> complaints;
  ParseSettings(text, s, complaints);
  size_t lines = 1;
  for (char c : text) lines += c == '\n';
  for (const auto& c : complaints) {
    size_t n = std::strtoul(c.c_str(), nullptr, 10);
    if (n < 1 || n > lines) std::abort();
  }
  std::string written = SettingsText(s);
  Settings back = DefaultSettings();
  std::vector<std::string> again;
  ParseSettings(written, back, again);
  if (!again.empty() || SettingsText(back) != written) std::abort();
  return 0;
}
