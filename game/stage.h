#pragma once
void StageScript();
void StageClear();
// The opening caption StageScript prints at the current StageTime, or nullptr for none.
const char* StageCaption();
