// Names of the kept games and the keeping rule.
#include "storage/replays.h"
#include <algorithm>
#include <cstdio>

namespace {
constexpr size_t StampSize = 19;  // 2027-01-03_21-40-12
const char* const Unfinished = "_unfinished";
const char* const Ext = ".rec";

bool AllDigits(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// Checks the shape alone: '0' in want stands for any digit, so a month of 99 passes.
bool IsStamp(const std::string& s) {
  if (s.size() != StampSize) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    char want = i == 4 || i == 7 ? '-' : i == 10 ? '_' : i == 13 || i == 16 ? '-' : '0';
    if (want == '0' ? (s[i] < '0' || s[i] > '9') : s[i] != want) return false;
  }
  return true;
}

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}
}  // namespace

// An empty data folder gives the relative "replays", not "/replays".
std::string ReplaysFolder(const std::string& dataFolder) {
  std::string f = dataFolder;
  if (!f.empty() && f.back() != '/') f += '/';
  return f + "replays";
}

std::string StampOf(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  char b[32];
  std::strftime(b, sizeof b, "%Y-%m-%d_%H-%M-%S", &local);
  return b;
}

std::string KeptName(const std::string& stamp, int64_t shownScore, bool unfinished, int count) {
  char score[32];
  // Zero padding makes names of the same second sort by score up to seven digits; a negative score
  // is written as 0000000.
  std::snprintf(score, sizeof score, "%07lld",
                static_cast<long long>(std::max<int64_t>(0, shownScore)));
  std::string again = count > 1 ? "-" + std::to_string(count) : "";
  return stamp + "_" + score + again + (unfinished ? Unfinished : "") + Ext;
}

bool ParseKeptName(const std::string& file, KeptFileName& name) {
  // The least that can follow the stamp is an underscore and one digit, then the extension.
  if (!EndsWith(file, Ext) || file.size() < StampSize + 2 + std::string(Ext).size()) return false;
  std::string rest = file.substr(0, file.size() - std::string(Ext).size());
  name.unfinished = EndsWith(rest, Unfinished);
  if (name.unfinished) rest.resize(rest.size() - std::string(Unfinished).size());
  name.stamp = rest.substr(0, StampSize);
  // With "_unfinished" cut off, rest may be shorter than a stamp; IsStamp's length check fails
  // first, so the index stays in range. By now name is partly filled, so its contents count only
  // when the result is true.
  if (!IsStamp(name.stamp) || rest[StampSize] != '_') return false;
  std::string score = rest.substr(StampSize + 1);
  if (size_t dash = score.find('-'); dash != std::string::npos) {
    // The dash and at most three digits: in "0150800-2" the dash is at 7 and the size 9, so 2
    // passes. The count is checked, then dropped.
    if (!AllDigits(score.substr(dash + 1)) || score.size() - dash > 4) return false;
    score.resize(dash);
  }
  // Twelve digits always fit in 64 bits, so stoll cannot throw.
  if (!AllDigits(score) || score.size() > 12) return false;
  name.score = std::stoll(score);
  return true;
}

std::string KeptTempName(const std::string& stamp, long pid, unsigned n) {
  return stamp + "." + std::to_string(pid) + "." + std::to_string(n) + ".tmp";
}

bool ParseKeptTemp(const std::string& file, std::string& stamp, long& pid) {
  if (!EndsWith(file, ".tmp") || file.size() < StampSize + 7) return false;
  stamp = file.substr(0, StampSize);
  if (!IsStamp(stamp) || file[StampSize] != '.') return false;
  // The 5 is the dot after the stamp plus ".tmp": a 30-character name leaves six, such as
  // "1234.0".
  std::string middle = file.substr(StampSize + 1, file.size() - StampSize - 5);
  size_t dot = middle.find('.');
  if (dot == std::string::npos || !AllDigits(middle.substr(0, dot)) ||
      !AllDigits(middle.substr(dot + 1)) || dot > 10)
    return false;
  pid = std::stol(middle.substr(0, dot));
  return pid > 0;
}

std::vector<std::string> KeptToRemove(std::vector<KeptEntry> entries, int keep,
                                      const std::vector<int64_t>& tableShownScores) {
  std::vector<std::string> out;
  if (keep <= 0 || static_cast<int>(entries.size()) <= keep) return out;
  // The stamp runs from year to second at fixed width, so name order is time order.
  std::sort(entries.begin(), entries.end(),
            [](const KeptEntry& a, const KeptEntry& b) { return a.file < b.file; });
  // With 53 entries and keep 50 this is 3; the early return above stops the subtraction from
  // wrapping.
  const size_t older = entries.size() - static_cast<size_t>(keep);
  for (size_t i = 0; i < older; ++i) {
    const KeptEntry& e = entries[i];
    bool inTable = e.enteredTable && std::find(tableShownScores.begin(), tableShownScores.end(),
                                               e.shownScore) != tableShownScores.end();
    // A game spared here is not made up for by removing a newer one, so more than keep files can
    // remain.
    if (!inTable) out.push_back(e.file);
  }
  return out;
}
