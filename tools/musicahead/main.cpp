// Renders the game's music ahead, while the assets are made, into entries of the music cache
// beside the executable: a first run that finds the same sound font renders nothing.
//
//     musicahead FOLDER PIECE.mid...
//
// Entries of earlier versions of the pieces, or of the cache's format, are removed. Without a sound
// font, or when a piece cannot be rendered, it says so and the game renders on its first run as it
// would anyway.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include "sound/engine/music.h"
#include "sound/media.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: musicahead FOLDER PIECE.mid...\n", stderr);
    return 2;
  }
  std::string folder = argv[1], font = FindSoundFont();
  if (font.empty()) {
    std::fputs("musicahead: no sound font; the music is rendered on the first run\n", stderr);
    return 0;
  }
  std::set<std::string> made;
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::string midi((std::istreambuf_iterator<char>(in)), {});
    std::string entry = MusicRenderAhead(midi, 44100, font, folder);
    if (entry.empty()) std::fprintf(stderr, "musicahead: %s not rendered\n", argv[i]);
    else made.insert(entry);
  }
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    std::string name = e.path().filename().string();
    // Entries of the raw format before go too.
    bool entry = name.ends_with(".opus") || name.ends_with(".pcm");
    if (name.starts_with("music-") && entry && !made.count(name)) fs::remove(e.path(), ec);
  }
  return 0;
}
