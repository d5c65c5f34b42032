#pragma once
void StageScript();
void StageClear();
