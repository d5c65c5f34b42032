// The headless run: Main on a virtual clock, driven by a script.
#pragma once

// Runs Main on the virtual clock, then the script; returns the exit status.
int RunHeadless();
