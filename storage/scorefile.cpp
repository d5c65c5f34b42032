// Stand-in until this area is built.
#include "storage/scorefile.h"
void LoadScores() {}
void SaveScores() {}
