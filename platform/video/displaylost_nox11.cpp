// Without Xlib the program has no hold on a lost display: the window system's library ends
// the program its own way.
#include "platform/video/video.h"

void OnDisplayLost(void (*)()) {}
