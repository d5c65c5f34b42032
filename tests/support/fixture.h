// Shared test fixture: a game state with sheets of known pixels, built through the game's
// own procedures, and a helper that runs the real executable headless.
#pragma once
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

// Places the surfaces as SetUpWindow does, fills the sheets with a recognisable pattern,
// resets the game state and seeds the generator.
void MakeTestWorld(unsigned long long seed = 1);
// A fresh folder with the built sprite sheets and media copied in (or tiny made-up sheets
// when the build has none). Returns its path without a trailing separator.
std::string MakeProgramFolder();
// Runs `type5806 --headless --folder DIR` with the script on standard input; returns the
// exit status and fills out with standard output (and err with standard error).
int RunScript(const std::string& folder, const std::string& script, std::string* out = nullptr,
              std::string* err = nullptr, const std::string& extraArgs = "");
// The program's state is global and its data folder opened once: a case that plays a record
// runs body in a child process of its own, whose failures end it with 1 and fail the test.
void Alone(const std::function<void()>& body);
// A whole file's bytes ("" when it cannot be read), and writing them.
std::string Slurp(const std::string& path);
void Spit(const std::string& path, const std::string& text);
// True in a build with the address sanitizer, whose allocator holds freed memory back.
bool Sanitized();
// The save's temporary files ("Shoot.Dat.<pid>.<n>.tmp") in a folder, by name, sorted.
std::vector<std::string> SaveTemps(const std::string& folder);

// Runs read, which opens the pipe at fifo, and says whether it came back by itself within a
// generous deadline, with no writer ever opening the pipe. One that waits for a writer is
// then given one that comes and goes, so that a hang fails the test instead of stalling it.
bool ReturnsWithNoWriter(const std::string& fifo, const std::function<void()>& read);
// The same for write, which may open the pipe for writing: one that waits for a reader is
// given one that stays until write is over, so that a write into it is not a broken pipe.
bool ReturnsWithNoReader(const std::string& fifo, const std::function<void()>& write);

// An environment variable set (or, given nullptr, removed) for one scope and put back after it.
struct ScopedEnv {
  std::string name, was;
  bool had;
  ScopedEnv(const char* n, const char* value) : name(n), had(std::getenv(n) != nullptr) {
    if (had) was = std::getenv(n);
    if (value) setenv(n, value, 1);
    else unsetenv(n);
  }
  ~ScopedEnv() {
    if (had) setenv(name.c_str(), was.c_str(), 1);
    else unsetenv(name.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
};
