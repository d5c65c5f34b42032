// Xlib's error handlers, for every connection of the process (SDL's and the window's own):
// a lost connection, and a protocol error on a request of ours, which Xlib's default would
// answer by ending the process unsaved.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <algorithm>
#include <cstdlib>
#include <vector>
#include "platform/video/present.h"
#include "platform/video/video.h"
#include "platform/video/window_x11.h"

namespace {
void (*Lost)() = nullptr;
// Windows of ours that another client destroyed, each closed once.
std::vector<unsigned long> Gone;

int DisplayGone(Display*) {
  if (Lost) Lost();
  // Xlib would exit() once this returns; nothing is left to do but end.
  std::_Exit(1);
}

unsigned long XidOf(SDL_Window* w) {
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  if (!w || !SDL_GetWindowWMInfo(w, &wm) || wm.subsystem != SDL_SYSWM_X11) return 0;
  return wm.info.x11.window;
}

// SDL numbers its windows from 1 up; the game opens a handful in a run.
SDL_Window* SdlWindowOf(unsigned long xid) {
  for (Uint32 id = 1; id < 256; ++id)
    if (SDL_Window* w = SDL_GetWindowFromID(id); w && XidOf(w) == xid) return w;
  return nullptr;
}

// The server is out of memory or no longer takes what we send: the game cannot go on.
bool CannotGoOn(int code) {
  return code == BadAlloc || code == BadIDChoice || code == BadLength || code == BadImplementation;
}

int ProtocolError(Display*, XErrorEvent* e) {
  if (CannotGoOn(e->error_code)) DisplayGone(nullptr);
  if (e->error_code == BadWindow || e->error_code == BadDrawable) X11WindowGone(e->resourceid);
  // Anything else (a focus request on a window not yet viewable, a property gone meanwhile)
  // leaves the game as it was.
  return 0;
}
// The server's word that a window is destroyed, from SDL's own connection, which SDL itself
// lets pass; SDL's copies of the window system's events go no further.
int SeeDestroyed(void*, SDL_Event* e) {
  if (e->type != SDL_SYSWMEVENT) return 1;
  const SDL_SysWMmsg* m = e->syswm.msg;
  if (m && m->subsystem == SDL_SYSWM_X11 && m->msg.x11.event.type == DestroyNotify)
    X11WindowGone(m->msg.x11.event.xdestroywindow.window);
  return 0;
}
}  // namespace

void X11WindowGone(unsigned long xid) {
  if (std::find(Gone.begin(), Gone.end(), xid) != Gone.end()) return;
  SDL_Window* w = SdlWindowOf(xid);
  if (!w) return;
  Gone.push_back(xid);
  // Closed as by its close button, through the event queue: the error may come in the middle
  // of any request, and the close must not run under Xlib.
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.timestamp = SDL_GetTicks();
  close.window.windowID = SDL_GetWindowID(w);
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&close);
}

bool WindowGone(SDL_Window* window) {
  unsigned long xid = XidOf(window);
  return xid && std::find(Gone.begin(), Gone.end(), xid) != Gone.end();
}

void OnDisplayLost(void (*lost)()) {
  Lost = lost;
  XSetIOErrorHandler(DisplayGone);
  // After SDL's video start, which installs a handler of its own that ends in Xlib's default.
  XSetErrorHandler(ProtocolError);
}

void X11WatchDestroyed() {
  // A filter set later would drop what is queued by then (a pad's arrival).
  SDL_SetEventFilter(SeeDestroyed, nullptr);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}
