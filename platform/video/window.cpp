// The game window over SDL2 (a software window surface, no vsync), or its state in memory
// for the headless run. The picture is scaled straight into the window's surface in one pass.
#include "platform/video/window.h"
#include <SDL.h>
#include <algorithm>
#include <cstring>
#include <vector>
#include "platform/draw/image.h"
#include "platform/sys/sys.h"
#include "platform/text/text.h"
#include "platform/time/time.h"
#include "platform/video/present.h"
#include "platform/video/window_x11.h"

namespace {
SDL_Window* Win = nullptr;
std::string Caption;
bool Minimized = false;
WindowLook Look;

// A note stays this long; the loop wakes at least every 100 ms to take it down.
constexpr int64_t NoteMs = 1500;
std::string Note;
int64_t NoteUntil = 0;
constexpr int MarginTextPt = 9;
// The icon is 64 x 64; a file this large is not one of ours.
constexpr size_t MaxIconBytes = 1 << 20;

// What the window shows now; a present that would show the same is skipped.
struct Shown {
  uint64_t version = ~0ULL;
  int left = 0, top = 0;
  uint32_t backColour = 0;
  int width = 0, height = 0;  // the window's surface
  bool operator==(const Shown&) const = default;
};
Shown OnScreen;
// The margins (and what is written in them) need drawing again.
bool MarginsStale = true;
Surface* LastShown = nullptr;
// Shown when the loop is about to wait: a tick and the combo event after it, or a burst of
// key events, then make one picture, and none of them waits for the one before to upload.
Surface* Pending = nullptr;

uint64_t Presents = 0;
FirstPicture First;

bool Xrgb(const SDL_Surface* ws) { return ws->format->format == SDL_PIXELFORMAT_RGB888; }

// The dialog's picture, pixel by pixel in a window of another pixel format.
void CopyRows(SDL_Surface* ws, const Surface& s) {
  int w = std::min(ws->w, s.width), h = std::min(ws->h, s.height);
  auto* base = static_cast<uint8_t*>(ws->pixels);
  int bpp = ws->format->BytesPerPixel;
  for (int y = 0; y < h; ++y) {
    uint8_t* d = base + static_cast<size_t>(y) * ws->pitch;
    const uint32_t* src = &s.px[static_cast<size_t>(y) * s.width];
    if (Xrgb(ws)) {
      std::memcpy(d, src, static_cast<size_t>(w) * 4);
      continue;
    }
    for (int x = 0; x < w; ++x) {
      uint32_t c = src[x];
      Uint32 p = SDL_MapRGB(ws->format, (c >> 16) & 255, (c >> 8) & 255, c & 255);
      std::memcpy(d + static_cast<size_t>(x) * bpp, &p, static_cast<size_t>(bpp));
    }
  }
}

// Pictures go through X11 shared memory when the window system offers it (no round trip per
// picture); the benchmark can ask for SDL's window surface instead, to compare the two.
bool WantShm = true;
bool WantServerScaling = true;

// SDL's renderer: the 384 x 250 picture in a streaming texture that SDL scales into the
// window, nearest pixel, and the margins' text in a small texture of its own.
SDL_Renderer* Renderer = nullptr;
SDL_Texture* Picture = nullptr;
SDL_Texture* Strip = nullptr;
SDL_Rect StripAt{};

// What the margins say: the caption where it cannot be seen, and a passing note.
std::string MarginText() {
  std::string text = Look.fullscreen ? Caption : std::string();
  if (!Note.empty()) text += (text.empty() ? "" : "   ") + Note;
  return text;
}

// The text in the band above the picture, or left of it, only where it fits whole: drawn on
// its own small surface, with where it goes; false when there is none.
bool MarginStrip(int width, const PictureRect& r, const Surface*& strip, int& x, int& y) {
  std::string text = MarginText();
  if (text.empty()) return false;
  int tw = 0, th = 0;
  MeasureText(text, MarginTextPt, tw, th);
  if (r.y >= th + 2 && r.x + tw <= width) {
    x = std::max(r.x, 2);
    y = (r.y - th) / 2;
  } else if (r.x >= tw + 4) {
    x = 2;
    y = r.y;
  } else {
    return false;
  }
  static Surface s;
  s.backColour = 0;
  SurfaceResize(s, tw, th);
  ClearSurface(s);
  DrawText(s, text, 0, 0, MarginTextPt, RGB(200, 200, 200));
  strip = &s;
  return true;
}

void DrawMarginText(uint32_t* px, int pitch, int width, const PictureRect& r) {
  const Surface* strip = nullptr;
  int x = 0, y = 0;
  if (!MarginStrip(width, r, strip, x, y)) return;
  for (int row = 0; row < strip->height; ++row)
    std::memcpy(px + static_cast<size_t>(y + row) * pitch + x,
                &strip->px[static_cast<size_t>(row) * strip->width],
                static_cast<size_t>(strip->width) * 4);
}

void FillMargins(uint32_t* px, int pitch, int width, int height, const PictureRect& r) {
  for (int y = 0; y < height; ++y) {
    uint32_t* row = px + static_cast<size_t>(y) * pitch;
    if (y < r.y || y >= r.y + r.h) {
      std::fill(row, row + width, 0);
      continue;
    }
    std::fill(row, row + r.x, 0);
    std::fill(row + r.x + r.w, row + width, 0);
  }
}

// The window's title: the game's caption, and the note where no margin shows it.
void ShowCaption(bool noteInMargin) {
  if (!Win) return;
  std::string title = Caption;
  if (!Note.empty() && !noteInMargin) title += "  (" + Note + ")";
  SDL_SetWindowTitle(Win, title.c_str());
}

bool MarginHolds(const PictureRect& r, int width) {
  if (Note.empty()) return true;
  int tw = 0, th = 0;
  MeasureText(MarginText(), MarginTextPt, tw, th);
  return (r.y >= th + 2 && r.x + tw <= width) || r.x >= tw + 4;
}

// The whole picture into a buffer of the window's size: the margins only when they changed
// (and then true: the whole window must be sent), the scaled picture always.
bool ComposeWindow(const Surface& display, uint32_t* px, int pitch, int width, int height,
                   PictureRect& r) {
  r = PicturePlace(width, height, Look.mode);
  r.w = std::min(r.w, width - r.x);
  r.h = std::min(r.h, height - r.y);
  bool margins = MarginsStale || OnScreen.width != width || OnScreen.height != height;
  if (margins) {
    FillMargins(px, pitch, width, height, r);
    DrawMarginText(px, pitch, width, r);
  }
  ComposeScaledRows(display, px, pitch, r);
  if (margins) ShowCaption(MarginHolds(r, width));
  MarginsStale = false;
  OnScreen.width = width;
  OnScreen.height = height;
  return margins;
}

// The client area shows a rectangle of the display's own pixels (and none of its background):
// always but in a shake beyond its rows.
bool ViewInside(const Surface& d) {
  return d.left <= 0 && d.top <= 0 && d.left + d.width >= ClientWidth &&
         d.top + d.height >= ClientHeight;
}

// The server scales: only the 384 x 250 picture goes up, and the margins when they change.
// The display's pixels are shared with the server, so the picture is sent from them as they
// are; only a view with background in it is composed into an image first.
bool PresentScaledByServer(const Surface& display, int w, int h) {
  PictureRect r = PicturePlace(w, h, Look.mode);
  bool direct = ViewInside(display) && ShmSendLent(display.px.data(), display.width, display.height,
                                                   -display.left, -display.top, r.x, r.y, r.w, r.h);
  if (!direct) {
    ShmCanvas c;
    if (!ShmBegin(ClientWidth, ClientHeight, c)) return false;
    ComposeClientRows(display, c.px, c.pitch, ClientWidth, ClientHeight);
  }
  bool margins = MarginsStale || OnScreen.width != w || OnScreen.height != h;
  if (margins) {
    ShmClearOutside(w, h, r.x, r.y, r.w, r.h);
    const Surface* strip = nullptr;
    int x = 0, y = 0;
    if (MarginStrip(w, r, strip, x, y))
      ShmPutSmall(strip->px.data(), strip->width, strip->height, x, y);
    ShowCaption(MarginHolds(r, w));
    MarginsStale = false;
    OnScreen.width = w;
    OnScreen.height = h;
  }
  if (!direct) ShmSendScaled(r.x, r.y, r.w, r.h);
  return true;
}

bool PresentShm(const Surface& display) {
  int w = 0, h = 0;
  if (!ShmWindowSize(w, h)) SDL_GetWindowSizeInPixels(Win, &w, &h);
  if (WantServerScaling && ShmCanScale()) {
    if (PresentScaledByServer(display, w, h)) return true;
    ShmStopSharing();
    return false;
  }
  ShmCanvas c;
  if (!ShmBegin(w, h, c)) {
    ShmStopSharing();  // SDL's window surface from now on
    return false;
  }
  PictureRect r;
  if (ComposeWindow(display, c.px, c.pitch, w, h, r)) ShmSend(0, 0, w, h);
  else ShmSend(r.x, r.y, r.w, r.h);
  return true;
}

// A window surface of another pixel layout (a 16-bit display) gets the same window composed
// in ours, kept from one present to the next as a window surface is, then converted.
bool ComposeConverted(const Surface& display, SDL_Surface* ws, int w, int h, PictureRect& r) {
  static std::vector<uint32_t> rows;
  rows.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  bool whole = ComposeWindow(display, rows.data(), w, w, h, r);
  SDL_Rect a = whole ? SDL_Rect{0, 0, w, h} : SDL_Rect{r.x, r.y, r.w, r.h};
  if (a.w <= 0 || a.h <= 0) return whole;
  auto* to = static_cast<uint8_t*>(ws->pixels) + static_cast<size_t>(a.y) * ws->pitch +
             static_cast<size_t>(a.x) * ws->format->BytesPerPixel;
  SDL_ConvertPixels(a.w, a.h, SDL_PIXELFORMAT_RGB888,
                    &rows[static_cast<size_t>(a.y) * w + static_cast<size_t>(a.x)], w * 4,
                    ws->format->format, to, ws->pitch);
  return whole;
}

// The game window's surface is nearly always XRGB8888, our own pixel layout: the display's
// rows go straight into it, scaled, with no client picture in between. Only the picture is
// sent to the X server unless the margins changed.
void PresentDirect(const Surface& display) {
  if (WantShm && ShmActive() && PresentShm(display)) return;
  SDL_Surface* ws = SDL_GetWindowSurface(Win);
  if (!ws) return;
  // SDL's surface has the size SDL believes in; the picture fits what the window really has.
  int w = ws->w, h = ws->h;
  if (int realW = 0, realH = 0; ShmWindowSize(realW, realH)) {
    w = std::min(w, realW);
    h = std::min(h, realH);
  }
  if (SDL_MUSTLOCK(ws)) SDL_LockSurface(ws);
  PictureRect r;
  bool whole =
      Xrgb(ws) ? ComposeWindow(display, static_cast<uint32_t*>(ws->pixels), ws->pitch / 4, w, h, r)
               : ComposeConverted(display, ws, w, h, r);
  if (SDL_MUSTLOCK(ws)) SDL_UnlockSurface(ws);
  SDL_Rect rect{r.x, r.y, r.w, r.h};
  if (whole) SDL_UpdateWindowSurface(Win);
  else SDL_UpdateWindowSurfaceRects(Win, &rect, 1);
}

void CloseRenderer() {
  if (Strip) SDL_DestroyTexture(Strip);
  if (Picture) SDL_DestroyTexture(Picture);
  if (Renderer) SDL_DestroyRenderer(Renderer);
  Strip = Picture = nullptr;
  Renderer = nullptr;
}

// No vsync: the loop paces itself, and a present must not wait for the screen's refresh.
bool OpenRenderer() {
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  Renderer = SDL_CreateRenderer(Win, -1, 0);
  if (Renderer)
    Picture = SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                ClientWidth, ClientHeight);
  if (!Picture) CloseRenderer();
  return Picture != nullptr;
}

// The margins' text into its texture, where it goes; none when there is no text or no room.
void MakeStrip(int width, const PictureRect& r) {
  if (Strip) SDL_DestroyTexture(Strip);
  Strip = nullptr;
  const Surface* strip = nullptr;
  int x = 0, y = 0;
  if (!MarginStrip(width, r, strip, x, y)) return;
  Strip = SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STATIC,
                            strip->width, strip->height);
  if (Strip) SDL_UpdateTexture(Strip, nullptr, strip->px.data(), strip->width * 4);
  StripAt = {x, y, strip->width, strip->height};
}

void PresentRendered(const Surface& display) {
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(Renderer, &w, &h) != 0) return;
  if (int realW = 0, realH = 0; ShmWindowSize(realW, realH)) {
    w = std::min(w, realW);
    h = std::min(h, realH);
  }
  void* px = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(Picture, nullptr, &px, &pitch) != 0) return;
  ComposeClientRows(display, static_cast<uint32_t*>(px), pitch / 4, ClientWidth, ClientHeight);
  SDL_UnlockTexture(Picture);
  PictureRect r = PicturePlace(w, h, Look.mode);
  if (MarginsStale || OnScreen.width != w || OnScreen.height != h) {
    MakeStrip(w, r);
    ShowTitle(MarginHolds(r, w));
    MarginsStale = false;
    OnScreen.width = w;
    OnScreen.height = h;
  }
  // What a present leaves behind is undefined, so every picture is drawn whole.
  SDL_SetRenderDrawColor(Renderer, 0, 0, 0, 255);
  SDL_RenderClear(Renderer);
  SDL_Rect to{r.x, r.y, r.w, r.h};
  SDL_RenderCopy(Renderer, Picture, nullptr, &to);
  if (Strip) SDL_RenderCopy(Renderer, Strip, nullptr, &StripAt);
  SDL_RenderPresent(Renderer);
}

// Client row y (0..249) of the display's view into width pixels.
void ClientRow(const Surface& display, int y, uint32_t* row, int width) {
  const uint32_t back = display.backColour;  // a copy, so that the fills can run vectorized
  int x0 = std::clamp(display.left, 0, width);
  int x1 = std::clamp(display.left + display.width, 0, width);
  int sy = y - display.top;
  if (sy < 0 || sy >= display.height || x0 >= x1) {
    std::fill(row, row + width, back);
    return;
  }
  std::fill(row, row + x0, back);
  const uint32_t* src = &display.px[static_cast<size_t>(sy) * display.width + (x0 - display.left)];
  std::copy(src, src + (x1 - x0), row + x0);
  std::fill(row + x1, row + width, back);
}

// Each source pixel k times; the compiler unrolls the small factors.
template <int K>
void Widen(const uint32_t* src, uint32_t* out, int n) {
  for (int x = 0; x < n; ++x)
    for (int j = 0; j < K; ++j) out[x * K + j] = src[x];
}

void WidenBy(int k, const uint32_t* src, uint32_t* out, int n) {
  switch (k) {
    case 2: return Widen<2>(src, out, n);
    case 3: return Widen<3>(src, out, n);
    case 4: return Widen<4>(src, out, n);
    default:
      for (int x = 0; x < n; ++x) std::fill(out + x * k, out + (x + 1) * k, src[x]);
  }
}
}  // namespace

void ComposeClientRows(const Surface& display, uint32_t* px, int pitch, int width, int height) {
  for (int y = 0; y < height; ++y)
    ClientRow(display, y, px + static_cast<size_t>(y) * pitch, width);
}

PictureRect PicturePlace(int width, int height, ScaleMode mode) {
  PictureRect r;
  if (mode == ScaleMode::Fit && width >= ClientWidth && height >= ClientHeight) {
    // The wider of the two shapes decides: a width-bound picture or a height-bound one.
    if (static_cast<int64_t>(width) * ClientHeight <= static_cast<int64_t>(height) * ClientWidth) {
      r.w = width;
      r.h = static_cast<int>(static_cast<int64_t>(width) * ClientHeight / ClientWidth);
    } else {
      r.h = height;
      r.w = static_cast<int>(static_cast<int64_t>(height) * ClientWidth / ClientHeight);
    }
  } else {
    int k = std::max(1, std::min(width / ClientWidth, height / ClientHeight));
    r.w = k * ClientWidth;
    r.h = k * ClientHeight;
  }
  r.x = std::max(0, (width - r.w) / 2);
  r.y = std::max(0, (height - r.h) / 2);
  return r;
}

void ComposeScaledRows(const Surface& display, uint32_t* px, int pitch, const PictureRect& r) {
  if (r.w <= 0 || r.h <= 0) return;
  uint32_t* first = px + static_cast<size_t>(r.y) * pitch + r.x;
  if (r.w == ClientWidth && r.h == ClientHeight)
    return ComposeClientRows(display, first, pitch, r.w, r.h);
  int k = r.w % ClientWidth == 0 && r.h == r.w / ClientWidth * ClientHeight ? r.w / ClientWidth : 0;
  uint32_t line[ClientWidth];
  // Fit: each column's source pixel, worked out once per present (r.w is small).
  static std::vector<int> column;
  if (!k) {
    column.resize(static_cast<size_t>(r.w));
    for (int x = 0; x < r.w; ++x)
      column[static_cast<size_t>(x)] =
          static_cast<int>(static_cast<int64_t>(x) * ClientWidth / r.w);
  }
  int shownRow = -1;
  for (int y = 0; y < r.h; ++y) {
    uint32_t* out = first + static_cast<size_t>(y) * pitch;
    int sy = static_cast<int>(static_cast<int64_t>(y) * ClientHeight / r.h);
    if (sy == shownRow) {
      std::memcpy(out, out - pitch, static_cast<size_t>(r.w) * 4);
      continue;
    }
    shownRow = sy;
    ClientRow(display, sy, line, ClientWidth);
    if (k) {
      WidenBy(k, line, out, ClientWidth);
      continue;
    }
    for (int x = 0; x < r.w; ++x) out[x] = line[column[static_cast<size_t>(x)]];
  }
}

SDL_Window* GameWindow() { return Win; }

void PresentSurface(SDL_Window* window, const Surface& s) {
  SDL_Surface* ws = window ? SDL_GetWindowSurface(window) : nullptr;
  if (!ws) return;
  if (SDL_MUSTLOCK(ws)) SDL_LockSurface(ws);
  CopyRows(ws, s);
  if (SDL_MUSTLOCK(ws)) SDL_UnlockSurface(ws);
  SDL_UpdateWindowSurface(window);
}

void WindowConfigure(const WindowLook& look) {
  Look = look;
  Look.scale = std::clamp(Look.scale, 1, 16);
}

const WindowLook& WindowLookNow() { return Look; }

namespace {
SDL_Rect Windowed{};  // where the window was before a fullscreen with no window manager

// With no window manager a fullscreen request goes unheard and SDL believes it anyway: the
// window is then put in place by us, as X lets a client do, over the whole screen or back
// where it was (centred at its first size when it started fullscreen).
void PlaceUnmanaged() {
  SDL_Rect screen{}, r = Windowed;
  SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(Win), &screen);
  if (Look.fullscreen) r = screen;
  else if (r.w <= 0 || r.h <= 0) {
    r.w = Look.scale * ClientWidth;
    r.h = Look.scale * ClientHeight;
    r.x = screen.x + std::max(0, (screen.w - r.w) / 2);
    r.y = screen.y + std::max(0, (screen.h - r.h) / 2);
  }
  ShmPlaceWindow(r.x, r.y, r.w, r.h);
}
}  // namespace

void WindowToggleFullscreen() {
  Look.fullscreen = !Look.fullscreen;
  bool unmanaged = Win && !ShmWindowManaged();
  if (unmanaged && Look.fullscreen) {
    SDL_GetWindowPosition(Win, &Windowed.x, &Windowed.y);
    SDL_GetWindowSize(Win, &Windowed.w, &Windowed.h);
  }
  if (Win) SDL_SetWindowFullscreen(Win, Look.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  if (unmanaged) PlaceUnmanaged();
  WindowExposed();
}

void WindowSetSize(int width, int height) {
  if (!Win) return;
  SDL_SetWindowSize(Win, width, height);
  for (int i = 0; i < 100; ++i) {
    SDL_PumpEvents();
    int w = 0, h = 0;
    SDL_GetWindowSize(Win, &w, &h);
    if (w == width && h == height) break;
    SDL_Delay(10);
  }
  WindowExposed();
}

bool WindowCreate(std::string& error) {
  if (Headless()) return true;
  // A scale larger than the screen allows is cut down to the largest that fits.
  int scale = Look.scale;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0)
    while (scale > 1 && (scale * ClientWidth > usable.w || scale * ClientHeight > usable.h))
      --scale;
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (Look.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  Win = SDL_CreateWindow(Caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         scale * ClientWidth, scale * ClientHeight, flags);
  if (!Win) {
    error = SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(Win, ClientWidth, ClientHeight);
  // Before anything else asks for the window: a GL renderer may make SDL create it again.
  const char* path = SDL_getenv("T5_PRESENT");
  if (path && std::strcmp(path, "renderer") == 0 && !OpenRenderer()) {
    error = SDL_GetError();
    SDL_DestroyWindow(Win);
    Win = nullptr;
    return false;
  }
  ShmOpen(Win);
  WantShm = !Renderer && ShmActive();
  if (Look.fullscreen && !ShmWindowManaged()) PlaceUnmanaged();
  return true;
}

void WindowUsePresentPath(PresentPath path) {
  WantShm = path != PresentPath::Surface && ShmActive();
  WantServerScaling = path == PresentPath::ServerScaled;
  WindowExposed();
}

void WindowShow() {
  if (Win) SDL_ShowWindow(Win);
}

void WindowDestroy() {
  CloseRenderer();
  ShmClose();
  if (Win) SDL_DestroyWindow(Win);
  Win = nullptr;
}

void WindowSetCaption(const std::string& caption) {
  if (caption == Caption) return;
  Caption = caption;
  if (!Win) return;
  SDL_SetWindowTitle(Win, caption.c_str());
  if (Look.fullscreen) WindowExposed();  // the margin shows it
}

void WindowNote(const std::string& text) {
  Note = text;
  NoteUntil = NowMs() + NoteMs;
  WindowExposed();
}

void WindowSetIcon(const std::string& bmpPath) {
  if (!Win) return;
  // Read here rather than by SDL's fopen, which would wait for ever on a pipe by its name.
  std::string bytes, why;
  if (ReadRegularFile(bmpPath, MaxIconBytes, bytes, why) != FileRead::Read) return;
  SDL_Surface* icon =
      SDL_LoadBMP_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1);
  if (!icon) return;
  SDL_SetWindowIcon(Win, icon);
  SDL_FreeSurface(icon);
}

const std::string& WindowCaption() { return Caption; }
bool WindowMinimized() { return Minimized; }

void WindowSetMinimized(bool minimized) {
  if (Minimized && !minimized) WindowExposed();
  Minimized = minimized;
}

void WindowExposed() {
  OnScreen = Shown{};
  MarginsStale = true;
}

void ComposeClient(const Surface& display, Surface& client) {
  if (client.width != ClientWidth || client.height != ClientHeight) {
    client.backColour = 0;
    SurfaceResize(client, ClientWidth, ClientHeight);
  }
  ComposeClientRows(display, client.px.data(), ClientWidth, ClientWidth, ClientHeight);
  ++client.version;
}

const PixelLender* WindowPixelLender() { return Win && WantShm ? ShmLender() : nullptr; }

void WindowBeforeDrawing() {
  Surface* s = LastShown;
  if (!s || !ShmStillRead(s->px.data())) return;
  if (!ShmCanLend()) return ShmWaitRead(s->px.data());
  // Drawing goes on in the other shared memory, from a copy; the server reads the picture sent.
  Pixels fresh(s->px.get_allocator());
  fresh.assign(s->px.begin(), s->px.end());
  s->px.swap(fresh);
}

void WindowPresent(Surface& display) {
  if (Win && !Minimized) Pending = &display;
}

void WindowFlush() {
  if (!Note.empty() && NowMs() >= NoteUntil) {
    Note.clear();
    WindowExposed();
    if (!Pending) Pending = LastShown;
  }
  Surface* display = Pending;
  Pending = nullptr;
  if (!display || !Win || Minimized) return;
  LastShown = display;
  Shown now{display->version,    display->left,  display->top,
            display->backColour, OnScreen.width, OnScreen.height};
  if (now == OnScreen) return;
  if (Renderer) PresentRendered(*display);
  else PresentDirect(*display);
  now.width = OnScreen.width;
  now.height = OnScreen.height;
  OnScreen = now;
  if (Presents++ == 0) First = {NowNs(), CpuUsageNow()};
}

const FirstPicture& WindowFirstPicture() { return First; }

Saved WindowSavePicture(const std::string& path, std::string& error) {
  if (!LastShown) {
    error = "nothing shown yet";
    return Saved::Failed;
  }
  Surface client;
  ComposeClient(*LastShown, client);
  return SavePng(client, path, error);
}
