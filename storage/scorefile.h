// The score file "Shoot.Dat": the five-row table and the speed, read at start-up and
// written at quit.
#pragma once
#include <string>

// The score file of a program folder.
std::string ScoreFilePath(const std::string& folder);
enum class ScoreFileRead { Ok, Missing, Failed };
// Reads the file whole as start-up does: a pipe by its name reads as empty instead of holding
// up the start, and a file larger than a score file can be is refused, with why.
ScoreFileRead ReadScoreFile(const std::string& path, std::string& text, std::string& why);

// Reads the table and Speed from AppPath's file, writing the default file first when there
// is none. False, the table as it was, with the line that says why when the file cannot be
// read or made; the program then ends with ExitScoreUnreadable.
bool LoadScores(std::string& line);
// Replaces the file with the table and Speed. False, the old file intact, with the line that
// says why; the program then ends with ExitScoreUnsavable.
bool SaveScores(std::string& line);

// The file's exact text for the current table and Speed, and for the default table.
std::string ScoreFileText();
std::string DefaultScoreFileText();
// Reads the sixteen fields into the table and Speed; on failure nothing changes and why says
// what was wrong.
bool ParseScores(const std::string& text, std::string& why);
