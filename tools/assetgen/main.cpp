// assetgen KIND SOURCE OUTPUT, KIND one of sheet, song, sound. The output is written only
// when the whole source has been read without fault, so a broken source never leaves a
// half-written asset behind for the next build to trust.
#include <cstdio>
#include <fstream>
#include <string>
#include "tools/assetgen/assetgen.h"

namespace {
Bytes Make(const std::string& kind, const std::string& source) {
  if (kind == "sheet") return MakeSheet(source);
  if (kind == "song") return MakeSong(source);
  if (kind == "sound") return MakeExplosion(source);
  throw AssetError("unknown asset kind '" + kind + "' (sheet, song or sound)");
}

void WriteWhole(const std::string& path, const Bytes& bytes) {
  const std::string temp = path + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw AssetError(temp + ": cannot write");
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) throw AssetError(path + ": cannot replace");
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: assetgen sheet|song|sound SOURCE OUTPUT\n");
    return 2;
  }
  try {
    WriteWhole(argv[3], Make(argv[1], argv[2]));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "assetgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
