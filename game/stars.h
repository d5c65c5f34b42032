/*
 * Respawning comes first in a tick, as DrawStars also moves the stars.
 */
#pragma once
void RespawnStars();
void DrawStars();
