// Stand-in until this area is built.
#include "game/stage.h"
void StageScript() {}
void StageClear() {}
