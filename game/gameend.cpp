// The closing of a game's accounts.
#include "game/gameend.h"
#include <cstdint>
#include "game/beam.h"
#include "game/state.h"
#include "platform/time/time.h"

// Settles the final Score in place from the shared game state, so a second call for the same game
// would add the bonuses again.
void CloseAccounts() {
  Score = static_cast<int32_t>(int64_t{Score} + Secret);
  if (Phase == 3) Score = static_cast<int32_t>(int64_t{Score} + 1000 * Ship.hp);
  if (ComboShow > 0) {
    Score = static_cast<int32_t>(int64_t{Score} + ComboBonus(Combo));
    TimerEnable(Timer2, false);
    if (Combo > MaxCombo) MaxCombo = Combo;
  }
}
