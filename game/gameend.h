// The closing of a game's accounts, as the rules settle them when it ends.
#pragma once

// Adds Secret, the spare ships of a finished stage and a combo still showing to the score;
// that combo's timer stops and it may become MaxCombo.
void CloseAccounts();
