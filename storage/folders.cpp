// The asset folder and the data folder: the build tree and a portable copy keep everything
// beside the program; an installed copy reads its data from share/ and keeps the table in the
// user's own data folder.
#include "storage/folders.h"
#include <filesystem>
#include "platform/sys/sys.h"
#include "platform/video/video.h"
#include "storage/installdirs.h"

std::string FolderOption;

namespace {
// Any one sheet marks the folder, so that a folder missing a sheet still ends start-up as a
// missing sheet does, instead of quietly taking the sheets of another copy.
bool HoldsAssets(const std::string& folder) {
  for (const SpriteSheet& sheet : SpriteSheets)
    if (FileExists(folder + "/" + sheet.file)) return true;
  return false;
}

std::string Normal(const std::string& path) {
  std::string s = std::filesystem::path(path).lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}
}  // namespace

std::vector<std::string> AssetCandidates(const std::string& programFolder) {
  return {programFolder, Normal(programFolder + "/" + DataFromProgram), InstalledDataFolder};
}

std::string ChooseAssetFolder(const std::vector<std::string>& candidates,
                              bool (*holdsAssets)(const std::string& folder)) {
  for (const std::string& c : candidates)
    if (holdsAssets(c)) return c;
  return candidates.front();
}

std::string ChooseDataFolder(const std::string& programFolder, const std::string& assetFolder,
                             bool programFolderWritable, const std::string& userDataHome) {
  if (assetFolder == programFolder && programFolderWritable) return programFolder;
  if (userDataHome.empty()) return "";
  return userDataHome + "/type5806";
}

std::string AssetFolder() {
  if (!FolderOption.empty()) return FolderOption;
  return ChooseAssetFolder(AssetCandidates(ExecutableFolder()), HoldsAssets);
}

std::string AssetFile(const std::string& name) { return AssetFolder() + "/" + name; }

std::string DataFolder() {
  if (!FolderOption.empty()) return FolderOption;
  std::string program = ExecutableFolder();
  return ChooseDataFolder(program, AssetFolder(), FolderWritable(program), UserDataHome());
}
