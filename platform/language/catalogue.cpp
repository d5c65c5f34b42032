// The .mo format (GNU gettext): a header of 32-bit words in the file's byte order, magic
// 0x950412de, revision (major 0 or 1), the count N, the offsets of the originals' table and of
// the translations' table; each table is N pairs (length, offset) of strings that end in a NUL
// not counted in the length. A msgid with a plural form holds "singular\0plural"; its first
// translation is taken.
#include "platform/language/catalogue.h"
#include <cstdint>
#include "platform/sys/sys.h"

namespace {
constexpr uint32_t Magic = 0x950412de, Swapped = 0xde120495;
constexpr size_t MaxCatalogue = 4 << 20;  // ours are a few kilobytes

struct Reader {
  const std::string& bytes;
  bool swap;
  bool Word(size_t at, uint32_t& out) const {
    if (at > bytes.size() || bytes.size() - at < 4) return false;
    auto b = [&](size_t i) {
      return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i]));
    };
    out = swap ? b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3)
               : b(3) << 24 | b(2) << 16 | b(1) << 8 | b(0);
    return true;
  }
  // The string the table's pair at `at` names, up to its first NUL.
  bool Text(size_t at, std::string& out) const {
    uint32_t length = 0, offset = 0;
    if (!Word(at, length) || !Word(at + 4, offset)) return false;
    if (offset > bytes.size() || bytes.size() - offset <= length || bytes[offset + length] != '\0')
      return false;
    out.assign(bytes, offset, length);
    out.resize(out.find('\0') == std::string::npos ? out.size() : out.find('\0'));
    return true;
  }
};
}  // namespace

bool ParseCatalogue(const std::string& bytes, Catalogue& out) {
  uint32_t magic = 0;
  if (!Reader{bytes, false}.Word(0, magic) || (magic != Magic && magic != Swapped)) return false;
  Reader r{bytes, magic == Swapped};
  uint32_t revision = 0, count = 0, originals = 0, translations = 0;
  if (!r.Word(4, revision) || revision >> 16 > 1 || !r.Word(8, count) || !r.Word(12, originals) ||
      !r.Word(16, translations) || count > bytes.size() / 16)
    return false;
  Catalogue found;
  for (size_t i = 0; i < count; ++i) {
    std::string id, text;
    if (!r.Text(originals + 8 * i, id) || !r.Text(translations + 8 * i, text)) return false;
    if (!id.empty() && !text.empty()) found[id] = text;
  }
  out = std::move(found);
  return true;
}

bool ReadCatalogue(const std::string& path, Catalogue& out) {
  std::string bytes, why;
  return ReadRegularFile(path, MaxCatalogue, bytes, why) == FileRead::Read &&
         ParseCatalogue(bytes, out);
}
