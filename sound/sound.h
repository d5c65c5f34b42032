// Music and the explosion effect, as command words on the two media players.
#pragma once
#include <string>

void OpenMusic(const std::string& base);
void OpenEffect(const std::string& base);
void RestartMusic();
void StopMusic();
// The pause in play: the piece holds its place, and goes on from there.
void PauseMusic();
void ResumeMusic();
void CloseMedia();
void PlayEffect();
bool MusicStopped();
// When set, it decides what MusicStopped answers, given what the player says: a recording
// notes each answer, a replay answers from its record.
extern bool (*MusicPollSeam)(bool playerStopped);
// The folder media file names are built from, as the system reports it.
void SetMediaFolder(const std::string& folder);
