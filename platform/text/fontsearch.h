// The display font's search through fontconfig, for the text's faces.
#pragma once
#include <string>

struct FontFile {
  std::string path;
  int index = 0;
};

// The requested family (only if it is really installed, never fontconfig's stand-in for it),
// then IPAPGothic, then any Japanese font; each must have the sign "×". Takes the answer of
// TextFindAhead's search when it was for the same family.
bool FindDisplayFont(const std::string& family, FontFile& out);
