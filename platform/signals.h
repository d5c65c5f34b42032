// The signals that end the program. SDL already turns SIGINT and SIGTERM into its quit event,
// which every wait for events answers as a close; a hang-up is made to take the same way.
#pragma once

// After the video system is up (SDL installs its handlers then).
void HangUpAsTerminate();
