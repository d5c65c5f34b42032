/*
 * Runs the boss while Phase is 2; LaserVsShip needs DrawLaser's LaserOn.
 */
#pragma once
void MoveBoss();
void BossFire();
void DrawLaser();
void LaserVsShip();
void DrawBoss();
