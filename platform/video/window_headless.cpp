// The headless run's window: there is none, so nothing is shown and every call is kept in the
// shared state alone (window.cpp).
#include "platform/video/window.h"

namespace {
bool Create(std::string&) { return true; }
void Nothing() {}
void Text(const std::string&) {}
void Size(int, int) {}
void Picture(const Surface&) {}
bool Unknown(bool&) { return false; }
}  // namespace

const WindowBackend HeadlessWindow = {false, Create,  Nothing, Nothing, Text,
                                      Text,  Nothing, Size,    Picture, Unknown};
