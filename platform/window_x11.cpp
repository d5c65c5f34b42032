// MIT-SHM on a connection of our own to the same display, so that the completion events come
// to us and not to SDL's event queue. The window is SDL's; only the drawing is ours.
#include "platform/window_x11.h"
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>
#include <algorithm>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace {
struct ShmImage {
  XShmSegmentInfo info{};
  XImage* image = nullptr;
  bool busy = false;  // sent, its completion not yet seen
};

Display* Dpy = nullptr;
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

// Takes every completion the server has sent, without waiting.
void Collect() {
  while (XPending(Dpy) > 0) {
    XEvent e;
    XNextEvent(Dpy, &e);
    if (e.type != CompletionType) continue;
    auto& done = reinterpret_cast<XShmCompletionEvent&>(e);
    for (auto& im : Images)
      if (im.image && im.info.shmseg == done.shmseg) im.busy = false;
  }
}

// Until the image is free: the one wait of this path, when the server is two pictures behind.
void WaitFree(ShmImage& im) {
  while (im.busy) {
    XEvent e;
    XNextEvent(Dpy, &e);
    if (e.type != CompletionType) continue;
    auto& done = reinterpret_cast<XShmCompletionEvent&>(e);
    for (auto& other : Images)
      if (other.image && other.info.shmseg == done.shmseg) other.busy = false;
  }
}

bool Make(ShmImage& im, int width, int height) {
  im.image = XShmCreateImage(Dpy, TargetVisual, static_cast<unsigned>(TargetDepth), ZPixmap, nullptr, &im.info,
                             static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (!im.image) return false;
  if (im.image->bits_per_pixel != 32 || im.image->byte_order != LSBFirst) {
    XDestroyImage(im.image);
    im.image = nullptr;
    return false;
  }
  size_t bytes = static_cast<size_t>(im.image->bytes_per_line) * static_cast<size_t>(height);
  im.info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (im.info.shmid < 0) {
    XDestroyImage(im.image);
    im.image = nullptr;
    return false;
  }
  im.info.shmaddr = im.image->data = static_cast<char*>(shmat(im.info.shmid, nullptr, 0));
  im.info.readOnly = False;
  AttachFailed = false;
  auto* previous = XSetErrorHandler(NoteAttachError);
  XShmAttach(Dpy, &im.info);
  XSync(Dpy, False);
  XSetErrorHandler(previous);
  // Marked for removal now: it goes when both sides have detached, even if we crash.
  shmctl(im.info.shmid, IPC_RMID, nullptr);
  if (AttachFailed) {
    XDestroyImage(im.image);
    shmdt(im.info.shmaddr);
    im = ShmImage{};
    return false;
  }
  return true;
}
}  // namespace

bool ShmOpen(SDL_Window* window) {
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  if (!SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11) return false;
  Dpy = XOpenDisplay(DisplayString(wm.info.x11.display));
  if (!Dpy) return false;
  XWindowAttributes a;
  if (!XShmQueryExtension(Dpy) || !XGetWindowAttributes(Dpy, wm.info.x11.window, &a)) {
    ShmClose();
    return false;
  }
  Target = wm.info.x11.window;
  TargetVisual = a.visual;
  TargetDepth = a.depth;
  Gc = XCreateGC(Dpy, Target, 0, nullptr);
  XGCValues black{};
  black.foreground = 0;
  Black = XCreateGC(Dpy, Target, GCForeground, &black);
  CompletionType = XShmGetEventBase(Dpy) + ShmCompletion;
  // One image tried now: a server that refuses to share memory (over a network) is found out
  // before the first picture.
  if (!Make(Images[0], 1, 1)) {
    ShmClose();
    return false;
  }
  Free(Images[0]);
  OpenRender();
  return true;
}

bool ShmActive() { return Dpy != nullptr; }

bool ShmBegin(int width, int height, ShmCanvas& canvas) {
  if (!Dpy) return false;
  Collect();
  // The other image than the one sent last, unless it is still being read and this one is free.
  int next = 1 - Current;
  if (Images[next].busy && !Images[Current].busy) next = Current;
  ShmImage& im = Images[next];
  WaitFree(im);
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
  XShmPutImage(Dpy, Target, Gc, im.image, x, y, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), True);
  im.busy = true;
  XFlush(Dpy);
}

bool ShmCanScale() { return Dpy && SourcePicture; }

void ShmSendScaled(int x, int y, int w, int h) {
  ShmImage& im = Images[Current];
  if (!ShmCanScale() || !im.image || w <= 0 || h <= 0) return;
  XShmPutImage(Dpy, Source, Gc, im.image, 0, 0, 0, 0, PictureW, PictureH, True);
  im.busy = true;
  if (w != ScaledW || h != ScaledH) {
    // Window pixels back to picture pixels: a whole factor k maps each k x k block to one.
    XTransform t{};
    t.matrix[0][0] = XDoubleToFixed(static_cast<double>(PictureW) / w);
    t.matrix[1][1] = XDoubleToFixed(static_cast<double>(PictureH) / h);
    t.matrix[2][2] = XDoubleToFixed(1);
    XRenderSetPictureTransform(Dpy, SourcePicture, &t);
    ScaledW = w;
    ScaledH = h;
  }
  XRenderComposite(Dpy, PictOpSrc, SourcePicture, 0, TargetPicture, 0, 0, 0, 0, x, y,
                   static_cast<unsigned>(w), static_cast<unsigned>(h));
  XFlush(Dpy);
}

void ShmClearOutside(int width, int height, int x, int y, int w, int h) {
  if (!Dpy) return;
  XRectangle r[4] = {
    {0, 0, static_cast<unsigned short>(width), static_cast<unsigned short>(std::max(0, y))},
    {0, static_cast<short>(y + h), static_cast<unsigned short>(width), static_cast<unsigned short>(std::max(0, height - y - h))},
    {0, static_cast<short>(y), static_cast<unsigned short>(std::max(0, x)), static_cast<unsigned short>(h)},
    {static_cast<short>(x + w), static_cast<short>(y), static_cast<unsigned short>(std::max(0, width - x - w)), static_cast<unsigned short>(h)},
  };
  XFillRectangles(Dpy, Target, Black, r, 4);
}

void ShmPutSmall(const uint32_t* px, int w, int h, int x, int y) {
  if (!Dpy || w <= 0 || h <= 0) return;
  XImage* image = XCreateImage(Dpy, TargetVisual, static_cast<unsigned>(TargetDepth), ZPixmap, 0,
                               reinterpret_cast<char*>(const_cast<uint32_t*>(px)), static_cast<unsigned>(w),
                               static_cast<unsigned>(h), 32, w * 4);
  if (!image) return;
  if (image->bits_per_pixel == 32) XPutImage(Dpy, Target, Gc, image, 0, 0, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
  image->data = nullptr;  // ours, not Xlib's to free
  XDestroyImage(image);
}

void ShmClose() {
  if (!Dpy) return;
  CloseRender();
  XSync(Dpy, False);
  for (auto& im : Images) Free(im);
  if (Gc) XFreeGC(Dpy, Gc);
  if (Black) XFreeGC(Dpy, Black);
  Gc = Black = nullptr;
  XCloseDisplay(Dpy);
  Dpy = nullptr;
}
