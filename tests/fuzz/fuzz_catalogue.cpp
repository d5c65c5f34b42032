// The catalogue reader on any bytes: it never reads outside them, a refused file leaves the
// catalogue as it was, and a taken one holds only whole, non-empty texts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include "platform/language/catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  Catalogue c{{"kept", "as it was"}};
  if (!ParseCatalogue(bytes, c)) {
    if (c.size() != 1 || c.begin()->second != "as it was") std::abort();
    return 0;
  }
  for (const auto& [id, text] : c)
    if (id.empty() || text.empty() || id.find('\0') != std::string::npos ||
        text.find('\0') != std::string::npos || id.size() > size || text.size() > size)
      std::abort();
  return 0;
}
