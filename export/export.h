// A record played on the virtual clock into a video file, picture and sound (--export OUT):
// every frame is the picture the headless run holds at that moment, scaled by a whole factor.
#pragma once
#include <string>
#include "replay/lines.h"

// Plays the record and writes OUT (the container by its extension: .mp4, .webm or .mkv),
// `scale` times 384 x 250, `fps` frames a second (0: the largest rate up to 60 that divides
// the tick rate). Ends the program: 0 when the record verifies and the video is whole, the
// replay's status when it does not, another when the video cannot be written; in every case
// but the first nothing is left under OUT's name.
[[noreturn]] void ExportReplay(InputLines& record, const std::string& out, int scale, int fps);
