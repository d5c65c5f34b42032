// The lines of a script and of a record, as the headless run and the replay read them: the
// reader, the parser and the outside events the two share. The words and the script's format
// are in replay/words.h.
#pragma once
#include <string>
#include <vector>
#include "platform/loop/loop.h"
#include "replay/words.h"

struct ScriptLine {
  int number;
  std::string command;
  std::string argument;   // the rest of the line
  Word word = Word::End;  // the command's word, set by the reader once the line is checked
};

constexpr size_t MaxInputBytes = 16 << 20;  // a script, read whole (a record is read as it goes)
constexpr size_t MaxLineBytes = 1 << 20;    // one line of either

// A script or a record read a line at a time: from a file, standard input, or text in memory.
struct InputLines {
  int fd = -1;          // -1 once what is left is all in the buffer
  std::string name;     // the path as given, "-" for standard input
  std::string shown;    // as messages name it
  std::string buffer;   // read and not yet taken
  size_t at = 0;        // where the next line starts in the buffer
  int number = 0;       // the lines taken so far
  std::string failure;  // why reading failed
};

enum class LineRead { Line, Unfinished, TooLong, Failed, End };

// Opens path ("-" or "" for standard input); false with the reason when it cannot be read or is
// a folder.
bool OpenInput(const std::string& path, InputLines& in, std::string& why);
InputLines InputFromText(const std::string& text, const std::string& name);
void CloseInput(InputLines& in);
// The next line without its line end. Unfinished: the last line, with no line end; TooLong:
// more than MaxLineBytes; Failed: a read error (in.failure says which).
LineRead TakeLine(InputLines& in, std::string& line);
// True when the first command (blank and comment lines skipped) is "replay"; takes nothing.
bool StartsRecord(InputLines& in);
// True when the text's first command is "replay".
bool IsRecord(const std::string& text);
// What is left of the input, appended to text, and the input closed; false with the reason
// when it cannot be read or passes MaxInputBytes.
bool ReadRest(InputLines& in, std::string& text, std::string& why);
// Called when a signal interrupts an open or a read, before it is tried again: the run that reads
// (the headless run, the replay) ends there if the signal ends it. Unset, the read goes on.
extern void (*ReadInterrupted)();

enum class Parsed { Command, Nothing, Malformed };
// One line of a script or a record: a command, a blank or comment line, or a malformed line
// (why says what is wrong, without the line number).
Parsed ParseLine(std::string line, int number, ScriptLine& out, std::string& why);
// Reads a script; false with a message naming the line (and errorLine set) when it is malformed.
bool ParseScript(const std::string& text, std::vector<ScriptLine>& out, std::string& error,
                 int* errorLine = nullptr);
// Plays one of the outside events a script and a record share (keys, window, dialog and the
// lost focus) through the handlers; false when the word is not one of them.
bool PlayEvent(Word word, const std::string& argument, const EventHandlers& h);
