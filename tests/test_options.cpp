// The options screen's steps: a setting's value moves along its stops, a value the file held
// between them is kept as a stop of its own, and the speeds offered keep the one in force.
#include <gtest/gtest.h>
#include <vector>
#include "extras/options.h"

namespace {
struct StepCase {
  std::vector<int> stops;
  int now, by;
  bool wrap;
  int want;
  const char* why;
};

// clang-format off
const StepCase Steps[] = {
  {{0, 10, 20},  10, +1, false, 20,  "a step up"},
  {{0, 10, 20},  20, +1, false, 20,  "held at the top"},
  {{0, 10, 20},   0, -1, false,  0,  "held at the bottom"},
  {{0, 10, 20},  20, +1, true,   0,  "Enter goes round"},
  {{0, 10, 20},   0, -1, true,  20,  "round the other way"},
  {{0, 10, 20},  15, +1, false, 20,  "a value the file held, between stops, steps up to the next"},
  {{0, 10, 20},  15, -1, false, 10,  "and down to the one before"},
  {{0, 10, 20},  25, -1, false, 20,  "above the stops"},
  {{0, 1},        1, +1, true,   0,  "a flag switched"},
};
// clang-format on
}  // namespace

TEST(OptionsSteps, AValueMovesAlongItsStopsKeepingAnyValueTheFileHeld) {
  for (const StepCase& c : Steps) {
    std::vector<int> choices = WithValue(c.stops, c.now);
    EXPECT_EQ(StepValue(choices, c.now, c.by, c.wrap), c.want) << c.why;
  }
  EXPECT_EQ(WithValue({0, 10, 20}, 15), (std::vector<int>{0, 10, 15, 20}));
}

TEST(OptionsSteps, TheSpeedsAreThePresetsAndTheOneInForce) {
  EXPECT_EQ(SpeedChoices(10), (std::vector<int>{20, 10, 5}));
  EXPECT_EQ(SpeedChoices(7), (std::vector<int>{20, 10, 5, 7}));
  // From the speed in force (not a preset), Right goes round to Slow and Left back to Fast.
  std::vector<int> seven = SpeedChoices(7);
  EXPECT_EQ(StepValue(seven, 7, +1, true), 20);
  EXPECT_EQ(StepValue(seven, 7, -1, false), 5);
  EXPECT_EQ(StepValue(seven, 10, +1, false), 5);
}
