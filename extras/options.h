// The options screen, a page of the game's menu: the settings file's window, sound and replays
// settings and the game's speed, each changed at once and written back as the file holds it.
#pragma once
#include <string>
#include <vector>

// The page itself is shown by ShowOptions (extras/page.h), the menu's row.

// The speeds the screen offers, slowest first (ms a tick), then the speed now when it is none
// of them; and a speed's name there.
std::vector<int> SpeedChoices(int now);
std::string SpeedText(int ms);
// The choices of a number: the stops with now among them in order, as the screen steps through.
std::vector<int> WithValue(std::vector<int> stops, int now);
// The choice by steps on from now in choices (which hold it): held at the ends, or round them
// with wrap.
int StepValue(const std::vector<int>& choices, int now, int by, bool wrap);
