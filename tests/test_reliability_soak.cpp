// Long runs of the whole program on the virtual clock, played by a random player: keys
// pressed, held and let go, pauses, minimizes, music that ends, dialog answers of any text and
// any speed. After every event the promises of the rules are checked; a long run must also
// hold its memory steady.
//   T5_SOAK_TICKS  frame ticks of the soak (100000 unless set)
//   T5_SOAK_SEED   the random player's seed (5806 unless set)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include "app/events.h"
#include "app/options.h"
#include "app/startup.h"
#include "game/state.h"
#include "game/tick.h"
#include "platform/dialogs/dialog.h"
#include "platform/input/input.h"
#include "platform/time/time.h"
#include "platform/video/video.h"
#include "screens/screens.h"
#include "sound/media.h"
#include "storage/folders.h"
#include "tests/support/fixture.h"

namespace {
uint64_t EnvNumber(const char* name, uint64_t fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

// The smallest and largest value seen, to report how far objects stray.
struct Range {
  int lo = 1 << 30, hi = -(1 << 30);
  void Add(int v) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  std::string Text() const {
    return lo > hi ? "none" : std::to_string(lo) + ".." + std::to_string(hi);
  }
};

// Where a record of each role may be while it is active, by the rules that move and free
// it: on the work surface (192 x 136) or in the margins it may stray into. A coordinate that
// wrapped round its 16 bits lands far outside. Enemies have no right-hand bound, and a ring
// is spawned round the boss wherever it is, up to 32 pixels off.
struct Bounds {
  const char* role;
  int xlo, xhi, ylo, yhi;
};
constexpr Bounds EnemyBounds = {"enemy", -40, 32767, -40, 240};
constexpr Bounds BossBounds = {"boss", -100, 400, -100, 300};
constexpr Bounds BulletBounds = {"bullet", -5, 197, -5, 133};
constexpr Bounds ShotBounds = {"shot", 0, 200, 0, 310};  // the option fires from y 300 at first
constexpr Bounds ShipBounds = {"ship", -16, 160, 16, 120};

class RandomPlayer {
 public:
  explicit RandomPlayer(uint64_t seed) : rng(seed) {}

  // Plays until Timer1 has fired `ticks` times; returns "" or the first broken promise.
  std::string Play(uint64_t ticks, const std::function<void(uint64_t)>& everyTick = nullptr) {
    while (Timer1.fired < ticks) {
      Step();
      std::string broken = Check();
      if (!broken.empty()) return broken + "\nlast events:\n" + History();
      if (everyTick && Timer1.fired != reported) {
        reported = Timer1.fired;
        everyTick(reported);
      }
    }
    return "";
  }

  std::string Report() const {
    std::ostringstream out;
    out << Timer1.fired << " ticks (" << pausedTicks << " paused, " << minimizedTicks
        << " minimized), " << games << " games, " << events << " events, " << answers
        << " answers, " << minimizes << " minimizes, " << musicEnds << " music ends, " << bosses
        << " boss fights, " << bossesEscaped << " bosses escaped, " << extras
        << " extra stages, speeds " << speeds.Text() << "; x/y seen: enemies " << ex.Text() << "/"
        << ey.Text() << ", boss " << bx.Text() << "/" << by.Text() << ", bullets " << ux.Text()
        << "/" << uy.Text() << ", shots " << sx.Text() << "/" << sy.Text() << ", ship " << px.Text()
        << "/" << py.Text() << "; charge up to " << charge.hi << ", score up to " << score.hi;
    return out.str();
  }

  static bool MusicEndDue;

 private:
  std::mt19937_64 rng;
  uint64_t bosses = 0, extras = 0, pausedTicks = 0, minimizedTicks = 0;
  bool bossSeen = false, extraSeen = false;
  uint64_t reported = 0, games = 0, events = 0, answers = 0, minimizes = 0, musicEnds = 0,
           bossesEscaped = 0;
  int32_t lastScore = 0;
  bool playing = false, escaped = false;
  Range ex, ey, bx, by, ux, uy, sx, sy, px, py, charge, score, speeds;
  std::deque<std::string> history;

  int Pick(int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); }
  bool Chance(int percent) { return Pick(100) < percent; }

  void Note(const std::string& what) {
    ++events;
    history.push_back("tick " + std::to_string(Timer1.fired) + " " + ScreenName() + ": " + what);
    if (history.size() > 30) history.pop_front();
  }

  std::string History() const {
    std::string out;
    for (const auto& h : history) out += "  " + h + "\n";
    return out;
  }

  // The keys that do something somewhere, and now and then any code at all.
  int RandomKey() {
    static constexpr int Useful[] = {VK_LEFT,    VK_RIGHT,   VK_UP, VK_DOWN, VK_NUMPAD2, VK_NUMPAD4,
                                     VK_NUMPAD6, VK_NUMPAD8, 'Z',   'X',     'C',        VK_SPACE,
                                     VK_RETURN,  VK_F2,      VK_F5, VK_F8,   VK_ESCAPE};
    int vk = Chance(90) ? Useful[Pick(std::size(Useful))] : 1 + Pick(254);
    // F3 toggles the pause: seldom while playing, often while paused, so that play goes on.
    if (CurrentScreen() == Screen::Play && Chance(Paused ? 30 : 2)) vk = VK_F3;
    // Esc anywhere but in play would quit the program; in play it ends the game.
    if (vk == VK_ESCAPE && (CurrentScreen() != Screen::Play || InputBoxIsOpen() || !Chance(5)))
      vk = VK_SPACE;
    return vk;
  }

  int HeldKey() {
    int held[256], n = 0;
    for (int vk = 1; vk < 256; ++vk)
      if (KeyIsDown(vk)) held[n++] = vk;
    return n ? held[Pick(n)] : RandomKey();
  }

  std::string RandomText() {
    switch (Pick(6)) {
      case 0: return std::to_string(Pick(60) - 5);
      case 1: return " " + std::to_string(Pick(30)) + "." + std::to_string(Pick(10));
      case 2: return std::to_string(static_cast<int64_t>(rng() % 200000) - 100000);
      case 3: return "";
      case 4:
        return std::string(static_cast<size_t>(Pick(3000)), static_cast<char>('A' + Pick(26)));
      default: {
        std::string s;
        for (int n = Pick(24); n > 0; --n) s += static_cast<char>(Pick(256));
        return s;
      }
    }
  }

  void FireNext() {
    Timer* t = NextDueTimer();
    if (!t) return;
    SetVirtualClock(t->due);
    if (t == &Timer1 && Paused) ++pausedTicks;
    if (t == &Timer1 && Paused && WindowMinimized()) ++minimizedTicks;
    OnTimer(*t, t->due);
  }

  void Step() {
    if (InputBoxIsOpen() && Chance(20)) {
      ++answers;
      if (Chance(15)) {
        Note("cancel");
        OnAnswer(false, "");
      } else {
        std::string text = RandomText();
        Note("answer (" + std::to_string(text.size()) + " bytes)");
        OnAnswer(true, text);
      }
      return;
    }
    if (WindowMinimized() && Chance(10)) {
      Note("restore");
      OnRestore();
      return;
    }
    int r = Pick(100);
    // Music that ends too often would have every boss leave before it can be beaten.
    if (r >= 96 && Chance(70)) r = 0;
    if (r < 55) {
      for (int n = 1 + Pick(6); n > 0 && NextDueTimer(); --n) FireNext();
    } else if (r < 78) {
      int vk = RandomKey();
      Note("down " + std::to_string(vk));
      OnKeyDown(vk, false);
    } else if (r < 92) {
      // Mostly a key that is held; letting go of any key, Esc included, is harmless anywhere.
      int vk = Chance(80) ? HeldKey() : 1 + Pick(254);
      Note("up " + std::to_string(vk));
      OnKeyUp(vk);
    } else if (r < 94) {
      int vk = RandomKey();
      Note("repeat " + std::to_string(vk));
      OnKeyDown(vk, true);
    } else if (r < 96) {
      bool minimize = !WindowMinimized() && Chance(60);
      minimizes += minimize;
      Note(minimize ? "minimize" : "restore");
      if (minimize) OnMinimize();
      else OnRestore();
    } else if (r < 98) {
      ++musicEnds;
      Note("music ends");
      MediaMusicEnded();
    } else {
      Note("music ends within the next tick");
      MusicEndDue = true;
    }
  }

  static std::string Where(const char* table, int i, const Actor& a) {
    return std::string(table) + "[" + std::to_string(i) + "] at (" + std::to_string(a.x) + ", " +
           std::to_string(a.y) + ") state " + std::to_string(a.state);
  }

  static std::string Inside(const Bounds& b, const char* table, int i, const Actor& a) {
    if (a.x < b.xlo || a.x > b.xhi || a.y < b.ylo || a.y > b.yhi)
      return std::string("an active ") + b.role + " strayed: " + Where(table, i, a);
    return "";
  }

  std::string Check() {
    bool nowPlaying = CurrentScreen() == Screen::Play || CurrentScreen() == Screen::Result;
    if (nowPlaying && !playing) {
      ++games;
      lastScore = Score;
      speeds.Add(Speed);
      // A random player seldom lives to see the boss; in half the games it gets spare ships
      // (as a script's set would give them), so that boss fights and the extra stage come up.
      if (CurrentScreen() == Screen::Play && Chance(50))
        Ship.hp = static_cast<int16_t>(3 + Pick(40));
    }
    playing = nowPlaying;
    if (playing && Score < lastScore)
      return "Score fell from " + std::to_string(lastScore) + " to " + std::to_string(Score);
    lastScore = Score;
    score.Add(Score);
    if (BossEscaped && !escaped) ++bossesEscaped;
    bool bossNow = Enemies[BossIndex].state == 4, extraNow = StageNo == 1;
    // Likewise a weakened boss now and then, so that the extra stage and its ring come up.
    if (bossNow && !bossSeen && Chance(50))
      Enemies[BossIndex].hp = static_cast<int16_t>(1 + Pick(30));
    bosses += bossNow && !bossSeen;
    extras += extraNow && !extraSeen;
    bossSeen = bossNow;
    extraSeen = extraNow;
    escaped = BossEscaped != 0;

    int busy = 0;
    for (const Actor& b : Bullets) busy += b.state != 0;
    if (busy != BulletCount)
      return "BulletCount is " + std::to_string(BulletCount) + " with " + std::to_string(busy) +
             " bullets busy";
    if (Bullets[99].state != 0)
      return "Bullets[99] is in use: " + Where("Bullets", 99, Bullets[99]);
    if (Enemies[24].state != 0)
      return "Enemies[24] is in use: " + Where("Enemies", 24, Enemies[24]);
    if (Charge > 44) return "Charge is " + std::to_string(Charge);
    charge.Add(Charge);
    if (BeamTime < 0) return "BeamTime is " + std::to_string(BeamTime);
    if (!playing) return "";

    for (int i = 0; i < 24; ++i) {
      const Actor& e = Enemies[i];
      if (e.state == 0) continue;
      if (e.state > 2 || e.pattern > 6)
        return "an enemy in no known state: " + Where("Enemies", i, e);
      ex.Add(e.x);
      ey.Add(e.y);
      if (auto s = Inside(EnemyBounds, "Enemies", i, e); !s.empty()) return s;
    }
    const Actor& boss = Enemies[BossIndex];
    if (boss.state != 0) {
      if (boss.state != 1 && boss.state != 2 && boss.state != 4)
        return "the boss in no known state: " + Where("Enemies", 25, boss);
      bx.Add(boss.x);
      by.Add(boss.y);
      if (auto s = Inside(BossBounds, "Enemies", 25, boss); !s.empty()) return s;
    }
    for (int i = 0; i < 100; ++i) {
      const Actor& b = Bullets[i];
      if (b.state == 0) continue;
      if (b.state > 2) return "a bullet in no known state: " + Where("Bullets", i, b);
      ux.Add(b.x);
      uy.Add(b.y);
      if (auto s = Inside(BulletBounds, "Bullets", i, b); !s.empty()) return s;
    }
    for (int i = 0; i < 8; ++i)
      for (const Actor* t : {&OptShots[i], &Shots[i]}) {
        if (t->state == 0) continue;
        if (t->state > 2) return "a shot in no known state: " + Where("OptShots", i, *t);
        sx.Add(t->x);
        sy.Add(t->y);
        if (auto s = Inside(ShotBounds, t == &Shots[i] ? "Shots" : "OptShots", i, *t); !s.empty())
          return s;
      }
    if (CurrentScreen() == Screen::Play) {
      if (Ship.state < 1 || Ship.state > 3)
        return "the ship in no known state: " + Where("Ship", 0, Ship);
      px.Add(Ship.x);
      py.Add(Ship.y);
      if (auto s = Inside(ShipBounds, "Ship", 0, Ship); !s.empty()) return s;
    }
    return "";
  }
};

bool RandomPlayer::MusicEndDue = false;

void EndMusicWithinTick() {
  if (!RandomPlayer::MusicEndDue) return;
  RandomPlayer::MusicEndDue = false;
  MediaMusicEnded();
}

// The program as the headless run starts it, with its own folder.
void StartHeadless() {
  SetHeadless(true);
  FolderOption = MakeProgramFolder();
  Opts.seeded = true;
  Opts.seed = EnvNumber("T5_SOAK_SEED", 5806);
  MidTickHook = EndMusicWithinTick;
  SetVirtualClock(0);
  EventsInit();
  StartProgram();
}

long ResidentKb() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

// The run goes in a child process, so that nothing it leaves (the program's globals, a quit
// that ends the process) reaches the next test. Returns its status and what it wrote.
int InChild(void (*body)(), std::string& out) {
  std::string path = "/tmp/t5soak" + std::to_string(getpid()) + ".out";
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    dup2(fd, 2);
    body();
    std::fflush(nullptr);
    _exit(0);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  std::remove(path.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

}  // namespace

TEST(Soak, ARandomPlayerBreaksNoPromiseOfTheRulesTickAfterTick) {
  std::string out;
  int status = InChild(
      [] {
        StartHeadless();
        RandomPlayer player(EnvNumber("T5_SOAK_SEED", 5806) + 1);
        // The memory at every hour of the virtual clock, for long runs to show.
        int64_t nextHour = 3600000;
        std::string broken = player.Play(EnvNumber("T5_SOAK_TICKS", 100000), [&](uint64_t tick) {
          if (NowMs() < nextHour) return;
          std::printf("soak: hour %lld, tick %llu: VmRSS %ld kB\n",
                      static_cast<long long>(nextHour / 3600000),
                      static_cast<unsigned long long>(tick), ResidentKb());
          nextHour += 3600000;
        });
        std::filesystem::remove_all(FolderOption);
        std::printf("soak: %s\n", player.Report().c_str());
        if (!broken.empty()) {
          std::printf("soak: broken at tick %llu: %s\n",
                      static_cast<unsigned long long>(Timer1.fired), broken.c_str());
          std::fflush(nullptr);
          _exit(1);
        }
      },
      out);
  EXPECT_EQ(status, 0) << out;
  std::printf("%s", out.c_str());
}

TEST(Soak, ResidentMemoryStaysWithinAMegabyteOver360000Ticks) {
  if (Sanitized()) GTEST_SKIP() << "the sanitizer's allocator holds freed memory back on purpose";
  std::string out;
  int status = InChild(
      [] {
        StartHeadless();
        RandomPlayer player(EnvNumber("T5_SOAK_SEED", 5806) + 2);
        const uint64_t warmUp = 20000, total = 360000;
        long warm = 0;
        uint64_t next = 40000;
        std::string profile;
        std::string broken = player.Play(total, [&](uint64_t tick) {
          if (!warm && tick >= warmUp) warm = ResidentKb();
          if (tick >= next) {
            profile += " " + std::to_string(ResidentKb());
            next += 40000;
          }
        });
        std::printf("memory every 40000 ticks (kB):%s\n", profile.c_str());
        long end = ResidentKb();
        std::filesystem::remove_all(FolderOption);
        std::printf("memory: %ld kB after %llu ticks, %ld kB after %llu: %+ld kB\n", warm,
                    static_cast<unsigned long long>(warmUp), end,
                    static_cast<unsigned long long>(Timer1.fired), end - warm);
        std::printf("soak: %s\n", player.Report().c_str());
        if (!broken.empty()) std::printf("soak: broken: %s\n", broken.c_str());
        std::fflush(nullptr);
        _exit(!broken.empty() || warm <= 0 ? 1 : end - warm >= 1024 ? 2 : 0);
      },
      out);
  EXPECT_EQ(status, 0) << out;
  std::printf("%s", out.c_str());
}
