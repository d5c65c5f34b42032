// The signals that end the program. SDL already turns SIGINT and SIGTERM into its quit event,
// which every wait for events answers as a close; a hang-up is made to take the same way.
#pragma once

// After the video system is up (SDL installs its handlers then).
void HangUpAsTerminate();
// The headless run has no video system to do that: from here on SIGINT, SIGTERM and SIGHUP
// only note that the run is to end, which it does at its next step (a read that the signal
// interrupts included), so that its record, dump and folders are left whole. A second signal
// ends the process at once, as the first would have without this.
void NoteEndSignals();
// The signal noted, or 0 while none came.
int EndSignal();
