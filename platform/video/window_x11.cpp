// MIT-SHM on a connection of our own to the same display, so that the completion events come
// to us and not to SDL's event queue. The window is SDL's; only the drawing is ours. Without
// MIT-SHM the connection stays open all the same: the window's real size and its placing
// where no manager does it are the same for SDL's window surface.
#include "platform/video/window_x11.h"
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <algorithm>

namespace {
struct ShmImage {
  XShmSegmentInfo info{};
  XImage* image = nullptr;
  bool busy = false;  // sent, its completion not yet seen
};

// The display's own pixels, lent from shared memory so that the server reads the picture
// straight from them. Two, so that drawing waits for the server only when it is two pictures
// behind; the second is used only when the server has not read the first by the next drawing.
struct LentPixels {
  XShmSegmentInfo info{};
  size_t n = 0;             // pixels
  bool held = false;        // a surface's pixels now
  bool busy = false;        // sent, its completion not yet seen
  bool attached = false;    // the server knows the segment
  XImage* image = nullptr;  // for the surface's width x height, made at the first send
};
LentPixels Lent[2];

Display* Dpy = nullptr;
bool Shared = false;  // the server takes pictures from shared memory
::Window Target = 0;
Visual* TargetVisual = nullptr;
int TargetDepth = 0;
GC Gc = nullptr;
int CompletionType = 0;
ShmImage Images[2];
int Current = 0;  // the image handed out by ShmBegin
bool AttachFailed = false;
// The render extension's scaling: the picture's pixmap, and both ends as pictures.
Pixmap Source = 0;
Picture SourcePicture = 0, TargetPicture = 0;
int ScaledW = 0, ScaledH = 0;  // the transform set on the source
GC Black = nullptr;
int TargetW = 0, TargetH = 0;  // the window's size as the server last reported it

constexpr int PictureW = 384, PictureH = 250;

void OpenRender() {
  int events = 0, errors = 0;
  if (!XRenderQueryExtension(Dpy, &events, &errors)) return;
  XRenderPictFormat* format = XRenderFindVisualFormat(Dpy, TargetVisual);
  if (!format) return;
  Source = XCreatePixmap(Dpy, Target, PictureW, PictureH, static_cast<unsigned>(TargetDepth));
  SourcePicture = XRenderCreatePicture(Dpy, Source, format, 0, nullptr);
  TargetPicture = XRenderCreatePicture(Dpy, Target, format, 0, nullptr);
  XRenderSetPictureFilter(Dpy, SourcePicture, const_cast<char*>(FilterNearest), nullptr, 0);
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

void Completed(const XEvent& e) {
  if (e.type == ConfigureNotify && e.xconfigure.window == Target) {
    TargetW = e.xconfigure.width;
    TargetH = e.xconfigure.height;
    return;
  }
  if (e.type != CompletionType) return;
  auto& done = reinterpret_cast<const XShmCompletionEvent&>(e);
  for (auto& im : Images)
    if (im.image && im.info.shmseg == done.shmseg) im.busy = false;
  for (auto& l : Lent)
    if (l.attached && l.info.shmseg == done.shmseg) l.busy = false;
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
  while (busy) {
    XEvent e;
    XNextEvent(Dpy, &e);
    Completed(e);
  }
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

// An image of our pixel layout over the segment, or nullptr.
XImage* ImageOver(XShmSegmentInfo& info, int width, int height) {
  XImage* image =
      XShmCreateImage(Dpy, TargetVisual, static_cast<unsigned>(TargetDepth), ZPixmap, info.shmaddr,
                      &info, static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (image && (image->bits_per_pixel != 32 || image->byte_order != LSBFirst)) {
    XDestroyImage(image);  // the struct only: the data is the segment's
    image = nullptr;
  }
  return image;
}

bool Make(ShmImage& im, int width, int height) {
  im.image = ImageOver(im.info, width, height);
  if (!im.image) return false;
  size_t bytes = static_cast<size_t>(im.image->bytes_per_line) * static_cast<size_t>(height);
  if (!Attach(im.info, bytes)) {
    XDestroyImage(im.image);
    im = ShmImage{};
    return false;
  }
  im.image->data = im.info.shmaddr;
  return true;
}

// Gone from the server (while the connection is open) and, unless a surface still holds it,
// from here.
void Release(LentPixels& l) {
  if (l.image) XDestroyImage(l.image);
  l.image = nullptr;
  if (l.attached && Dpy) XShmDetach(Dpy, &l.info);
  l.attached = false;
  l.busy = false;
  if (l.held || !l.info.shmaddr) return;
  shmdt(l.info.shmaddr);
  l = LentPixels{};
}

LentPixels* LentAt(const uint32_t* px) {
  for (auto& l : Lent)
    if (l.info.shmaddr && px == reinterpret_cast<const uint32_t*>(l.info.shmaddr)) return &l;
  return nullptr;
}

uint32_t* LendPixels(size_t n) {
  if (!Shared || n == 0) return nullptr;
  Collect();
  LentPixels* free = nullptr;
  for (auto& l : Lent) {
    if (l.held || l.busy) continue;
    if (l.attached && l.n == n) free = &l;
    else if (!free) free = &l;
  }
  if (!free) return nullptr;
  if (!free->attached || free->n != n) {
    Release(*free);
    if (!Attach(free->info, n * sizeof(uint32_t))) return nullptr;
    free->attached = true;
    free->n = n;
  }
  free->held = true;
  return reinterpret_cast<uint32_t*>(free->info.shmaddr);
}

bool TakeBackPixels(uint32_t* px) {
  LentPixels* l = LentAt(px);
  if (!l) return false;
  l->held = false;
  // Without the connection or its sharing nothing reads it any more.
  if (!Dpy || !Shared) Release(*l);
  return true;
}

constexpr PixelLender SharedPixels = {LendPixels, TakeBackPixels};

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

// The picture at (x, y) of the image into the window's rectangle: put there as it is at 1x,
// else through the source pixmap, scaled by the server.
bool PutPicture(XImage* image, int x, int y, int dx, int dy, int w, int h) {
  if (w == PictureW && h == PictureH) {
    XShmPutImage(Dpy, Target, Gc, image, x, y, dx, dy, PictureW, PictureH, True);
    return true;
  }
  if (!SourcePicture) return false;
  XShmPutImage(Dpy, Source, Gc, image, x, y, 0, 0, PictureW, PictureH, True);
  ScaleTo(w, h);
  XRenderComposite(Dpy, PictOpSrc, SourcePicture, 0, TargetPicture, 0, 0, 0, 0, dx, dy,
                   static_cast<unsigned>(w), static_cast<unsigned>(h));
  return true;
}
}  // namespace

bool ShmOpen(SDL_Window* window) {
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  if (!SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11) return false;
  Dpy = XOpenDisplay(DisplayString(wm.info.x11.display));
  if (!Dpy) return false;
  // The window's size from the server's own reports from now on, whatever SDL believes.
  XSelectInput(Dpy, wm.info.x11.window, StructureNotifyMask);
  XWindowAttributes a;
  if (!XGetWindowAttributes(Dpy, wm.info.x11.window, &a)) {
    ShmClose();
    return false;
  }
  Target = wm.info.x11.window;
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
  // One image tried now: a server that refuses to share memory (over a network) is found out
  // before the first picture.
  Shared = true;
  if (!Make(Images[0], 1, 1)) {
    Shared = false;
    return true;
  }
  Free(Images[0]);
  OpenRender();
  return true;
}

bool ShmActive() { return Shared; }

bool ShmWindowSize(int& width, int& height) {
  if (!Dpy) return false;
  Collect();
  width = TargetW;
  height = TargetH;
  return true;
}

bool ShmWindowManaged() {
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

void ShmPlaceWindow(int x, int y, int width, int height) {
  if (!Dpy) return;
  XMoveResizeWindow(Dpy, Target, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XFlush(Dpy);
}

bool ShmBegin(int width, int height, ShmCanvas& canvas) {
  if (!Shared) return false;
  Collect();
  // The other image than the one sent last, unless it is still being read and this one is free.
  int next = 1 - Current;
  if (Images[next].busy && !Images[Current].busy) next = Current;
  ShmImage& im = Images[next];
  WaitFree(im.busy);
  if (im.image && (im.image->width != width || im.image->height != height)) Free(im);
  if (!im.image && !Make(im, width, height)) return false;
  Current = next;
  canvas.px = reinterpret_cast<uint32_t*>(im.image->data);
  canvas.pitch = im.image->bytes_per_line / 4;
  canvas.width = width;
  canvas.height = height;
  return true;
}

void ShmSend(int x, int y, int w, int h) {
  ShmImage& im = Images[Current];
  if (!Dpy || !im.image) return;
  XShmPutImage(Dpy, Target, Gc, im.image, x, y, x, y, static_cast<unsigned>(w),
               static_cast<unsigned>(h), True);
  im.busy = true;
  XFlush(Dpy);
}

bool ShmCanScale() { return Dpy && SourcePicture; }

void ShmSendScaled(int x, int y, int w, int h) {
  ShmImage& im = Images[Current];
  if (!ShmCanScale() || !im.image || w <= 0 || h <= 0) return;
  if (!PutPicture(im.image, 0, 0, x, y, w, h)) return;
  im.busy = true;
  XFlush(Dpy);
}

const PixelLender* ShmLender() { return Shared ? &SharedPixels : nullptr; }

bool ShmSendLent(const uint32_t* px, int width, int height, int x, int y, int dx, int dy, int w,
                 int h) {
  LentPixels* l = Dpy ? LentAt(px) : nullptr;
  if (!l || !l->attached || static_cast<size_t>(width) * static_cast<size_t>(height) != l->n ||
      w <= 0 || h <= 0)
    return false;
  if (l->image && (l->image->width != width || l->image->height != height)) {
    XDestroyImage(l->image);
    l->image = nullptr;
  }
  if (!l->image) l->image = ImageOver(l->info, width, height);
  if (!l->image || l->image->bytes_per_line != width * 4) return false;
  if (!PutPicture(l->image, x, y, dx, dy, w, h)) return false;
  l->busy = true;
  XFlush(Dpy);
  return true;
}

bool ShmStillRead(const uint32_t* px) {
  LentPixels* l = Dpy ? LentAt(px) : nullptr;
  if (!l || !l->busy) return false;
  Collect();
  return l->busy;
}

bool ShmCanLend() {
  if (!Shared) return false;
  for (const auto& l : Lent)
    if (!l.held && !l.busy) return true;
  return false;
}

void ShmWaitRead(const uint32_t* px) {
  if (LentPixels* l = Dpy ? LentAt(px) : nullptr) WaitFree(l->busy);
}

void ShmClearOutside(int width, int height, int x, int y, int w, int h) {
  if (!Dpy) return;
  XRectangle r[4] = {
      {0, 0, static_cast<unsigned short>(width), static_cast<unsigned short>(std::max(0, y))},
      {0, static_cast<short>(y + h), static_cast<unsigned short>(width),
       static_cast<unsigned short>(std::max(0, height - y - h))},
      {0, static_cast<short>(y), static_cast<unsigned short>(std::max(0, x)),
       static_cast<unsigned short>(h)},
      {static_cast<short>(x + w), static_cast<short>(y),
       static_cast<unsigned short>(std::max(0, width - x - w)), static_cast<unsigned short>(h)},
  };
  XFillRectangles(Dpy, Target, Black, r, 4);
}

void ShmPutSmall(const uint32_t* px, int w, int h, int x, int y) {
  if (!Dpy || w <= 0 || h <= 0) return;
  XImage* image = XCreateImage(Dpy, TargetVisual, static_cast<unsigned>(TargetDepth), ZPixmap, 0,
                               reinterpret_cast<char*>(const_cast<uint32_t*>(px)),
                               static_cast<unsigned>(w), static_cast<unsigned>(h), 32, w * 4);
  if (!image) return;
  if (image->bits_per_pixel == 32)
    XPutImage(Dpy, Target, Gc, image, 0, 0, x, y, static_cast<unsigned>(w),
              static_cast<unsigned>(h));
  image->data = nullptr;  // ours, not Xlib's to free
  XDestroyImage(image);
}

void ShmStopSharing() {
  if (!Shared) return;
  CloseRender();
  XSync(Dpy, False);
  for (auto& im : Images) Free(im);
  for (auto& l : Lent) Release(l);
  Shared = false;
}

void ShmClose() {
  if (!Dpy) return;
  ShmStopSharing();
  if (Gc) XFreeGC(Dpy, Gc);
  if (Black) XFreeGC(Dpy, Black);
  Gc = Black = nullptr;
  XCloseDisplay(Dpy);
  Dpy = nullptr;
}
