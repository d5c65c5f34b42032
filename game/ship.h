/*
 * MoveShip runs before MoveOption, which reads the trail that steering advances.
 */
#pragma once
void MoveShip();
void MoveOption();
void DrawShip();
void DrawOption();
