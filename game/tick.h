// The frame tick and the status line.
#pragma once

void GameTick();
void DrawStatus();
