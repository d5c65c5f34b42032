// Where the program finds its sprite sheets and media, and where it keeps its score file and
// the one-copy lock. Worked out from --folder and the environment whenever asked, so the
// record, the replay and start-up always agree.
#pragma once
#include <string>
#include <vector>

// --folder: when set, the one folder for everything below.
extern std::string FolderOption;

// --folder, else the first folder holding a sprite sheet of: the program's own folder, the
// data folder beside an installed program (../share/type5806), the compiled-in data folder.
std::string AssetFolder();
std::string AssetFile(const std::string& name);
// --folder, else the program's own folder when it holds the assets and may be written (a
// portable copy, the build tree), else $XDG_DATA_HOME/type5806; "" when there is no home.
std::string DataFolder();

// The choices themselves, over what the system says about each folder.
std::vector<std::string> AssetCandidates(const std::string& programFolder);
std::string ChooseAssetFolder(const std::vector<std::string>& candidates,
                              bool (*holdsAssets)(const std::string& folder));
std::string ChooseDataFolder(const std::string& programFolder, const std::string& assetFolder,
                             bool programFolderWritable, const std::string& userDataHome);
