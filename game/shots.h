/*
 * Firing follows movement, so a new shot is drawn where it was launched.
 */
#pragma once
void OptionFire();
void ShipFire();
void MoveOptShots();
void MoveShots();
void DrawOptShots();
void DrawShots();
