// MIT-SHM and RENDER on a connection of our own to the same display, so that the completion
// events come to us and not to SDL's event queue. The window is SDL's; only the drawing is
// ours. Without MIT-SHM the connection stays open all the same: the window's real size and its
// placing where no manager does it serve SDL's renderer as well.
#include "platform/video/window_x11.h"
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <algorithm>
#include <chrono>
#include <vector>
#include "platform/draw/draw.h"

namespace {
struct ShmImage {
  XShmSegmentInfo info{};
  XImage* image = nullptr;
  bool busy = false;  // sent, its completion not yet seen
};

Display* Dpy = nullptr;
bool Shared = false;  // the server takes pictures from shared memory and scales them
::Window Target = 0;
Visual* TargetVisual = nullptr;
int TargetDepth = 0;
GC Gc = nullptr;
int CompletionType = 0;
// Two, so that a picture waits for the server only when it is two pictures behind.
ShmImage Images[2];
int Current = 0;  // the image written last
bool AttachFailed = false;
// The render extension's scaling: the picture's pixmap, and both ends as pictures.
Pixmap Source = 0;
Picture SourcePicture = 0, TargetPicture = 0;
int ScaledW = 0, ScaledH = 0;  // the transform set on the source
GC Black = nullptr;
int TargetW = 0, TargetH = 0;  // the window's size as the server last reported it
bool Destroyed = false;        // by another client: no completion will come
// The window manager's word on the window's fullscreen, once it has said anything.
bool StateSeen = false;
bool ManagerFullscreen = false;
Atom WmState = 0, WmFullscreen = 0, FrameAtom = 0;
// The screen's rectangle the frame is to be centred in once the manager says how large the frame
// is, until then; a manager that says it late (fluxbox, once the window is mapped) gets a second.
struct Centring {
  bool pending = false;
  int x = 0, y = 0, width = 0, height = 0;
  std::chrono::steady_clock::time_point until;
};
Centring Centre;

constexpr int PictureW = 384, PictureH = 250;

bool OpenRender() {
  int events = 0, errors = 0;
  if (!XRenderQueryExtension(Dpy, &events, &errors)) return false;
  XRenderPictFormat* format = XRenderFindVisualFormat(Dpy, TargetVisual);
  if (!format) return false;
  Source = XCreatePixmap(Dpy, Target, PictureW, PictureH, static_cast<unsigned>(TargetDepth));
  SourcePicture = XRenderCreatePicture(Dpy, Source, format, 0, nullptr);
  TargetPicture = XRenderCreatePicture(Dpy, Target, format, 0, nullptr);
  XRenderSetPictureFilter(Dpy, SourcePicture, const_cast<char*>(FilterNearest), nullptr, 0);
  return true;
}

void CloseRender() {
  if (TargetPicture) XRenderFreePicture(Dpy, TargetPicture);
  if (SourcePicture) XRenderFreePicture(Dpy, SourcePicture);
  if (Source) XFreePixmap(Dpy, Source);
  Source = 0;
  SourcePicture = TargetPicture = 0;
  ScaledW = ScaledH = 0;
}

int NoteAttachError(Display*, XErrorEvent*) {
  AttachFailed = true;
  return 0;
}

void Free(ShmImage& im) {
  if (!im.image) return;
  XShmDetach(Dpy, &im.info);
  XDestroyImage(im.image);  // frees the XImage, not the shared data (data is the segment)
  shmdt(im.info.shmaddr);
  im = ShmImage{};
}

Atom AtomOf(const char* name) { return XInternAtom(Dpy, name, False); }

// At most max 32-bit items of a window's property of that type; none when it has no such.
std::vector<long> Items(::Window w, Atom property, Atom type, long max) {
  Atom got = 0;
  int format = 0;
  unsigned long n = 0, left = 0;
  unsigned char* data = nullptr;
  std::vector<long> items;
  if (XGetWindowProperty(Dpy, w, property, 0, max, False, type, &got, &format, &n, &left, &data) ==
          Success &&
      got == type && format == 32)
    items.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + n);
  if (data) XFree(data);
  return items;
}

bool Holds(const std::vector<long>& items, Atom a) {
  return std::find(items.begin(), items.end(), static_cast<long>(a)) != items.end();
}

// The manager changed the window's state: read again whether it is fullscreen. Where no manager
// runs, the property is only what SDL wrote before mapping, and says nothing.
void StateChanged() {
  StateSeen = X11WindowManaged();
  ManagerFullscreen = Holds(Items(Target, WmState, XA_ATOM, 64), WmFullscreen);
}

// The frame's left, right, top and bottom widths as the manager gives them; false when it
// gives none.
bool FrameExtents(long (&e)[4]) {
  std::vector<long> items = Items(Target, FrameAtom, XA_CARDINAL, 4);
  if (items.size() != 4) return false;
  std::copy(items.begin(), items.end(), e);
  return true;
}

// The window moved so that its frame stands in the middle of Centre's rectangle; false while
// the manager has not said how large the frame is.
bool MoveFrameToCentre() {
  long e[4] = {};
  XWindowAttributes a;
  if (!FrameExtents(e) || !XGetWindowAttributes(Dpy, Target, &a)) return false;
  // The window asks for its frame's top-left (the gravity it leaves at north-west).
  long frameW = a.width + e[0] + e[1], frameH = a.height + e[2] + e[3];
  long left = Centre.x + std::max(0L, (Centre.width - frameW) / 2);
  long top = Centre.y + std::max(0L, (Centre.height - frameH) / 2);
  XMoveWindow(Dpy, Target, static_cast<int>(left), static_cast<int>(top));
  XFlush(Dpy);
  return true;
}

void Completed(const XEvent& e) {
  if (e.type == PropertyNotify && e.xproperty.window == Target && e.xproperty.atom == WmState) {
    StateChanged();
    return;
  }
  if (e.type == PropertyNotify && e.xproperty.window == Target && e.xproperty.atom == FrameAtom &&
      Centre.pending) {
    if (std::chrono::steady_clock::now() < Centre.until) MoveFrameToCentre();
    Centre.pending = false;
    return;
  }
  if (e.type == DestroyNotify && e.xdestroywindow.window == Target) {
    Destroyed = true;
    X11WindowGone(Target);
    return;
  }
  if (e.type == ConfigureNotify && e.xconfigure.window == Target) {
    TargetW = e.xconfigure.width;
    TargetH = e.xconfigure.height;
    return;
  }
  if (e.type != CompletionType) return;
  auto& done = reinterpret_cast<const XShmCompletionEvent&>(e);
  for (auto& im : Images)
    if (im.image && im.info.shmseg == done.shmseg) im.busy = false;
}

// Takes every completion the server has sent, without waiting.
void Collect() {
  while (XPending(Dpy) > 0) {
    XEvent e;
    XNextEvent(Dpy, &e);
    Completed(e);
  }
}

// Until the flag is down: the one wait of this path, when the server is two pictures behind.
void WaitFree(const bool& busy) {
  while (busy && !Destroyed) {
    XEvent e;
    XNextEvent(Dpy, &e);
    Completed(e);
  }
}

// Takes the events until the window's property changes, or ms pass.
bool AwaitProperty(Atom property, int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    while (XPending(Dpy) > 0) {
      XEvent e;
      XNextEvent(Dpy, &e);
      if (e.type == PropertyNotify && e.xproperty.window == Target && e.xproperty.atom == property)
        return true;
      Completed(e);
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    until - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) return false;
    pollfd p{ConnectionNumber(Dpy), POLLIN, 0};
    poll(&p, 1, static_cast<int>(left));
  }
}

// Asks the manager what frame it will put around the window, before it is mapped, and waits a
// moment for the answer (openbox's comes within a millisecond; fluxbox gives none).
void RequestFrameExtents() {
  Atom request = AtomOf("_NET_REQUEST_FRAME_EXTENTS");
  if (!Holds(Items(DefaultRootWindow(Dpy), AtomOf("_NET_SUPPORTED"), XA_ATOM, 4096), request))
    return;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = Target;
  e.xclient.message_type = request;
  e.xclient.format = 32;
  XSendEvent(Dpy, DefaultRootWindow(Dpy), False, SubstructureNotifyMask | SubstructureRedirectMask,
             &e);
  XFlush(Dpy);
  AwaitProperty(FrameAtom, 10);
}

// A segment of that many bytes, mapped here and attached by the server (one round trip).
bool Attach(XShmSegmentInfo& info, size_t bytes) {
  info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (info.shmid < 0) return false;
  void* at = shmat(info.shmid, nullptr, 0);
  // Marked for removal now: it goes when both sides have detached, even if we crash.
  if (at == reinterpret_cast<void*>(-1)) {
    shmctl(info.shmid, IPC_RMID, nullptr);
    return false;
  }
  info.shmaddr = static_cast<char*>(at);
  info.readOnly = False;
  AttachFailed = false;
  auto* previous = XSetErrorHandler(NoteAttachError);
  XShmAttach(Dpy, &info);
  XSync(Dpy, False);
  XSetErrorHandler(previous);
  shmctl(info.shmid, IPC_RMID, nullptr);
  if (AttachFailed) {
    shmdt(info.shmaddr);
    info = XShmSegmentInfo{};
    return false;
  }
  return true;
}

// An image of the picture's size over a new segment, in our pixel layout only.
bool Make(ShmImage& im) {
  im.image = XShmCreateImage(Dpy, TargetVisual, static_cast<unsigned>(TargetDepth), ZPixmap,
                             nullptr, &im.info, PictureW, PictureH);
  if (im.image && (im.image->bits_per_pixel != 32 || im.image->byte_order != LSBFirst)) {
    XDestroyImage(im.image);
    im.image = nullptr;
  }
  if (!im.image) return false;
  size_t bytes = static_cast<size_t>(im.image->bytes_per_line) * PictureH;
  if (!Attach(im.info, bytes)) {
    XDestroyImage(im.image);
    im = ShmImage{};
    return false;
  }
  im.image->data = im.info.shmaddr;
  return true;
}

// The image to write next: the other one than the one sent last, unless it is still being
// read and this one is free; nullptr when the server refuses it.
ShmImage* NextImage() {
  Collect();
  int next = 1 - Current;
  if (Images[next].busy && !Images[Current].busy) next = Current;
  ShmImage& im = Images[next];
  WaitFree(im.busy);
  if (!im.image && !Make(im)) return nullptr;
  Current = next;
  return &im;
}

// The render extension's transform from window pixels back to picture pixels, when the size
// changed: a whole factor k maps each k x k block to one.
void ScaleTo(int w, int h) {
  if (w == ScaledW && h == ScaledH) return;
  XTransform t{};
  t.matrix[0][0] = XDoubleToFixed(static_cast<double>(PictureW) / w);
  t.matrix[1][1] = XDoubleToFixed(static_cast<double>(PictureH) / h);
  t.matrix[2][2] = XDoubleToFixed(1);
  XRenderSetPictureTransform(Dpy, SourcePicture, &t);
  ScaledW = w;
  ScaledH = h;
}

// The picture into the window's rectangle: put there as it is at 1x, else through the source
// pixmap, scaled by the server.
void PutPicture(XImage* image, int x, int y, int w, int h) {
  if (w == PictureW && h == PictureH) {
    XShmPutImage(Dpy, Target, Gc, image, 0, 0, x, y, PictureW, PictureH, True);
    return;
  }
  XShmPutImage(Dpy, Source, Gc, image, 0, 0, 0, 0, PictureW, PictureH, True);
  ScaleTo(w, h);
  XRenderComposite(Dpy, PictOpSrc, SourcePicture, 0, TargetPicture, 0, 0, 0, 0, x, y,
                   static_cast<unsigned>(w), static_cast<unsigned>(h));
}

void StopSharing() {
  if (!Shared) return;
  CloseRender();
  XSync(Dpy, False);
  for (auto& im : Images) Free(im);
  Shared = false;
}
}  // namespace

bool X11Open(SDL_Window* window) {
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  if (!SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11) return false;
  Dpy = XOpenDisplay(DisplayString(wm.info.x11.display));
  if (!Dpy) return false;
  // The window's size from the server's own reports from now on, whatever SDL believes.
  // Its properties too: the manager's word on its state and on its frame.
  XSelectInput(Dpy, wm.info.x11.window, StructureNotifyMask | PropertyChangeMask);
  XWindowAttributes a;
  if (!XGetWindowAttributes(Dpy, wm.info.x11.window, &a)) {
    X11Close();
    return false;
  }
  Target = wm.info.x11.window;
  Destroyed = false;
  StateSeen = false;
  WmState = AtomOf("_NET_WM_STATE");
  WmFullscreen = AtomOf("_NET_WM_STATE_FULLSCREEN");
  FrameAtom = AtomOf("_NET_FRAME_EXTENTS");
  Centre.pending = false;
  TargetW = a.width;
  TargetH = a.height;
  TargetVisual = a.visual;
  TargetDepth = a.depth;
  Gc = XCreateGC(Dpy, Target, 0, nullptr);
  XGCValues black{};
  black.foreground = 0;
  Black = XCreateGC(Dpy, Target, GCForeground, &black);
  if (!XShmQueryExtension(Dpy)) return true;
  CompletionType = XShmGetEventBase(Dpy) + ShmCompletion;
  // One image made now: a server that refuses to share memory (over a network) or a display
  // of other pixels is found out before the first picture.
  Shared = Make(Images[0]) && OpenRender();
  if (!Shared) StopSharing();
  return true;
}

bool X11WindowSize(int& width, int& height) {
  if (!Dpy) return false;
  Collect();
  width = TargetW;
  height = TargetH;
  return true;
}

bool X11WindowManaged() {
  if (!Dpy) return true;
  // A manager names a window of its own on the root, and again on that window (EWMH), so
  // that a name a manager left behind when it ended does not count.
  auto checkWindow = [](::Window on, ::Window& named) {
    Atom check = XInternAtom(Dpy, "_NET_SUPPORTING_WM_CHECK", False), type = 0;
    int format = 0;
    unsigned long n = 0, left = 0;
    unsigned char* data = nullptr;
    bool found = XGetWindowProperty(Dpy, on, check, 0, 1, False, XA_WINDOW, &type, &format, &n,
                                    &left, &data) == Success &&
                 type == XA_WINDOW && format == 32 && n == 1;
    if (found) named = *reinterpret_cast<::Window*>(data);
    if (data) XFree(data);
    return found;
  };
  ::Window named = 0, again = 0;
  // A window named but gone answers with an error, which only means no manager.
  int (*was)(Display*, XErrorEvent*) = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  bool managed =
      checkWindow(DefaultRootWindow(Dpy), named) && checkWindow(named, again) && again == named;
  XSync(Dpy, False);
  XSetErrorHandler(was);
  return managed;
}

void X11PlaceWindow(int x, int y, int width, int height) {
  if (!Dpy) return;
  XMoveResizeWindow(Dpy, Target, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XFlush(Dpy);
}

void X11CentreFrame(int x, int y, int width, int height, bool later) {
  if (!Dpy || !X11WindowManaged()) return;
  Centre = {false, x, y, width, height, std::chrono::steady_clock::now() + std::chrono::seconds(1)};
  RequestFrameExtents();
  // Else once the manager says it, the window mapped by then.
  Centre.pending = !MoveFrameToCentre() && later;
}

void X11AskFullscreen(bool on) {
  if (!Dpy) return;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = Target;
  e.xclient.message_type = WmState;
  e.xclient.format = 32;
  e.xclient.data.l[0] = on ? 1 : 0;  // _NET_WM_STATE_ADD, _NET_WM_STATE_REMOVE
  e.xclient.data.l[1] = static_cast<long>(WmFullscreen);
  e.xclient.data.l[3] = 1;  // from an application
  XSendEvent(Dpy, DefaultRootWindow(Dpy), False, SubstructureNotifyMask | SubstructureRedirectMask,
             &e);
  XFlush(Dpy);
}

bool X11ManagerFullscreen(bool& on) {
  if (!Dpy) return false;
  Collect();
  on = ManagerFullscreen;
  return StateSeen;
}

bool X11CanPresent() { return Shared; }

bool X11PictureBuffer(uint32_t*& px, int& pitch) {
  if (!Shared) return false;
  ShmImage* im = NextImage();
  if (!im) {
    StopSharing();
    return false;
  }
  px = reinterpret_cast<uint32_t*>(im->image->data);
  pitch = im->image->bytes_per_line / 4;
  return true;
}

void X11ClearOutside(int width, int height, int x, int y, int w, int h) {
  if (!Dpy) return;
  auto u = [](int v) { return static_cast<unsigned short>(std::max(0, v)); };
  auto s = [](int v) { return static_cast<short>(v); };
  XRectangle r[4] = {
      {0, 0, u(width), u(y)},
      {0, s(y + h), u(width), u(height - y - h)},
      {0, s(y), u(x), u(h)},
      {s(x + w), s(y), u(width - x - w), u(h)},
  };
  XFillRectangles(Dpy, Target, Black, r, 4);
}

void X11PutSmall(const Surface& s, int x, int y) {
  if (!Dpy || s.width <= 0 || s.height <= 0) return;
  XImage* image = XCreateImage(Dpy, TargetVisual, static_cast<unsigned>(TargetDepth), ZPixmap, 0,
                               reinterpret_cast<char*>(const_cast<uint32_t*>(s.px.data())),
                               static_cast<unsigned>(s.width), static_cast<unsigned>(s.height), 32,
                               s.width * 4);
  if (!image) return;
  if (image->bits_per_pixel == 32)
    XPutImage(Dpy, Target, Gc, image, 0, 0, x, y, static_cast<unsigned>(s.width),
              static_cast<unsigned>(s.height));
  image->data = nullptr;  // ours, not Xlib's to free
  XDestroyImage(image);
}

void X11SendPicture(int x, int y, int w, int h) {
  ShmImage& im = Images[Current];
  if (!Shared || !im.image || w <= 0 || h <= 0) return;
  PutPicture(im.image, x, y, w, h);
  im.busy = true;
  XFlush(Dpy);
}

void X11Close() {
  if (!Dpy) return;
  StopSharing();
  if (Gc) XFreeGC(Dpy, Gc);
  if (Black) XFreeGC(Dpy, Black);
  Gc = Black = nullptr;
  XCloseDisplay(Dpy);
  Dpy = nullptr;
}
