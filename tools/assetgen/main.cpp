// assetgen KIND SOURCE OUTPUT, KIND one of sheet, song, sound, screenshot (a headless BMP to
// PNG); assetgen icon SOURCE OUTPUT SIZE, a PNG or, for an OUTPUT ending in .bmp, a 32-bit BMP. The
// output is written only when the whole source has been read without fault, so a broken source
// never leaves a half-written asset behind for the next build to trust.
#include <cstdio>
#include <fstream>
#include <string>
#include "tools/assetgen/assetgen.h"

namespace {
bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

Bytes Make(const std::string& kind, const std::string& source, const std::string& output,
           const std::string& size) {
  if (kind == "icon") {
    const int pixels = static_cast<int>(ParseLong("the icon size", 0, size, 16, 1024));
    return MakeIcon(source, pixels, !EndsWith(output, ".bmp"));
  }
  if (kind == "screenshot") return MakeScreenshot(source);
  if (kind == "sheet") return MakeSheet(source);
  if (kind == "song") return MakeSong(source);
  if (kind == "sound") return MakeExplosion(source);
  throw AssetError("unknown asset kind '" + kind + "' (sheet, song, sound, screenshot or icon)");
}

void WriteWhole(const std::string& path, const Bytes& bytes) {
  const std::string temp = path + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw AssetError(temp + ": cannot write");
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) throw AssetError(path + ": cannot replace");
}
}  // namespace

int main(int argc, char** argv) {
  const bool icon = argc >= 2 && std::string(argv[1]) == "icon";
  if (argc != (icon ? 5 : 4)) {
    std::fprintf(stderr,
                 "usage: assetgen sheet|song|sound|screenshot SOURCE OUTPUT\n"
                 "       assetgen icon SOURCE OUTPUT SIZE\n");
    return 2;
  }
  try {
    WriteWhole(argv[3], Make(argv[1], argv[2], argv[3], icon ? argv[4] : ""));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "assetgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
