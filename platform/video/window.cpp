// The window's state that both backends share (its look, caption, note and margins, what it
// shows and when) and the composing of the client area; the backend does the showing.
#include "platform/video/window.h"
#include <algorithm>
#include <cstring>
#include "platform/draw/draw.h"
#include "platform/text/text.h"
#include "platform/time/time.h"

namespace {
const WindowBackend* Backend = &HeadlessWindow;
std::string Caption;
bool Minimized = false;
WindowLook Look;

// A note stays this long; the loop wakes at least every 100 ms to take it down.
constexpr int64_t NoteMs = 1500;
std::string Note;
int64_t NoteUntil = 0;
constexpr int MarginTextPt = 9;

// The watcher's bar: in the margin when it fits there, else over the picture while asked.
std::string Bar;
int BarPermille = 0;
bool BarOver = false;
bool BarInMargin = false;
constexpr int BarLinePx = 3;  // the position line under the text
constexpr uint32_t BarColour = RGB(200, 200, 200), BarLineColour = RGB(255, 200, 0);

// The layer over the picture (the game's menu), composed at present only.
const Surface* Layer = nullptr;
bool LayerDims = false;
uint64_t LayerChanges = 0;  // every set, and the layer's own version, for Shown

// What the window shows now; a present that would show the same is skipped.
struct Shown {
  uint64_t version = ~0ULL;
  uint64_t layer = 0;
  int left = 0, top = 0;
  uint32_t backColour = 0;
  int width = 0, height = 0;  // the window's
  bool operator==(const Shown&) const = default;
};
Shown OnScreen;
// The margins (and what is written in them) need drawing again.
bool MarginsStale = true;
Surface* LastShown = nullptr;
// Shown when the loop is about to wait: a tick and the combo event after it, or a burst of
// key events, then make one picture.
Surface* Pending = nullptr;

uint64_t Presents = 0;
FirstPicture First;

void (*Changed)() = nullptr;
// A fullscreen change asked of the window manager is its to carry out until then (NowMs); 0
// when none is under way.
constexpr int64_t AskedMs = 1000;
int64_t AskedUntil = 0;

// The manager may change the window's fullscreen on its own (i3 leaves it when another window
// opens; a key of its own enters it): its state is taken as ours, so that the margins, the
// settings and the next F11 agree with what the player sees. True when it changed.
bool FollowManager() {
  bool on = false;
  if (!Backend->managerFullscreen(on)) return false;
  if (AskedUntil) {
    if (on != Look.fullscreen && NowMs() < AskedUntil) return false;
    AskedUntil = 0;
  }
  if (on == Look.fullscreen) return false;
  Look.fullscreen = on;
  WindowExposed();
  return true;
}

// What the margins say: the caption where it cannot be seen, a passing note, and the bar.
std::string MarginText() {
  std::string text = Look.fullscreen ? Caption : std::string();
  if (!Note.empty()) text += (text.empty() ? "" : "   ") + Note;
  if (!Bar.empty()) text += (text.empty() ? "" : "   ") + Bar;
  return text;
}

// The bar's text and its position line on s, width x (text height + the line).
void DrawBar(Surface& s, const std::string& text, int width, int th) {
  s.backColour = 0;
  SurfaceResize(s, width, th + BarLinePx);
  ClearSurface(s);
  DrawText(s, text, 0, 0, MarginTextPt, BarColour);
  int reach = static_cast<int>(static_cast<int64_t>(width) * BarPermille / 1000);
  if (reach > 0) FilledBox(s, 0, th, reach - 1, th + BarLinePx - 2, BarLineColour);
}

// The text in the band above the picture, or left of it, only where it fits whole: drawn on
// its own small surface, with where it goes; false when there is none.
bool MarginStrip(int width, const PictureRect& r, const Surface*& strip, int& x, int& y) {
  std::string text = MarginText();
  if (text.empty()) return false;
  int tw = 0, th = 0;
  MeasureText(text, MarginTextPt, tw, th);
  if (!Bar.empty()) th += BarLinePx;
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
  if (!Bar.empty()) {
    DrawBar(s, text, tw, th - BarLinePx);
  } else {
    s.backColour = 0;
    SurfaceResize(s, tw, th);
    ClearSurface(s);
    DrawText(s, text, 0, 0, MarginTextPt, BarColour);
  }
  strip = &s;
  return true;
}

// The window's title: the game's caption, and the note where no margin shows it.
void ShowCaption(bool noteInMargin) {
  std::string title = Caption;
  if (!Note.empty() && !noteInMargin) title += "  (" + Note + ")";
  Backend->setTitle(title);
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
}  // namespace

Margins WindowMargins(int width, int height) {
  Margins m;
  m.picture = PicturePlace(width, height, Look.mode);
  m.changed = MarginsStale || OnScreen.width != width || OnScreen.height != height;
  if (!m.changed) return m;
  bool noteShown = MarginStrip(width, m.picture, m.text, m.textX, m.textY);
  BarInMargin = noteShown && !Bar.empty();
  ShowCaption(noteShown || Note.empty());
  MarginsStale = false;
  OnScreen.width = width;
  OnScreen.height = height;
  return m;
}

namespace {
// The layer's rows over the composed ones; around it the picture is dimmed when asked.
void ComposeLayer(uint32_t* px, int pitch, int width, int height) {
  const Surface& l = *Layer;
  for (int y = 0; y < height; ++y) {
    uint32_t* row = px + static_cast<size_t>(y) * pitch;
    if (LayerDims)
      for (int x = 0; x < width; ++x) row[x] = (row[x] >> 1) & 0x7F7F7F;
    int sy = y - l.top;
    if (sy < 0 || sy >= l.height) continue;
    int x0 = std::clamp(l.left, 0, width), x1 = std::clamp(l.left + l.width, 0, width);
    if (x0 >= x1) continue;
    const uint32_t* src = &l.px[static_cast<size_t>(sy) * l.width + (x0 - l.left)];
    std::copy(src, src + (x1 - x0), row + x0);
  }
}
}  // namespace

void ComposeClientRows(const Surface& display, uint32_t* px, int pitch, int width, int height) {
  for (int y = 0; y < height; ++y)
    ClientRow(display, y, px + static_cast<size_t>(y) * pitch, width);
  if (Layer) ComposeLayer(px, pitch, width, height);
}

void WindowSetLayer(const Surface* layer, bool dim) {
  Layer = layer;
  LayerDims = dim;
  ++LayerChanges;
  if (LastShown && !Pending) Pending = LastShown;
}

bool WindowPictureAt(int wx, int wy, int width, int height, int& x, int& y) {
  PictureRect r = PicturePlace(width, height, Look.mode);
  if (wx < r.x || wy < r.y || wx >= r.x + r.w || wy >= r.y + r.h) return false;
  x = static_cast<int>(static_cast<int64_t>(wx - r.x) * ClientWidth / r.w);
  y = static_cast<int>(static_cast<int64_t>(wy - r.y) * ClientHeight / r.h);
  return true;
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

void WindowConfigure(const WindowLook& look) {
  Look = look;
  Look.scale = std::clamp(Look.scale, 1, 16);
}

const WindowLook& WindowLookNow() { return Look; }

void ShellOnChange(void (*changed)()) { Changed = changed; }

void WindowKept() {
  if (Changed) Changed();
}

namespace {
// Look.fullscreen changed by the player: asked of the manager, which is given time to do it.
void AskFullscreen() {
  AskedUntil = NowMs() + AskedMs;
  Backend->fullscreen();
}
}  // namespace

void WindowToggleFullscreen() {
  Look.fullscreen = !Look.fullscreen;
  AskFullscreen();
  WindowExposed();
}

void WindowChangeLook(const WindowLook& look) {
  WindowLook was = Look;
  WindowConfigure(look);
  if (Look.fullscreen != was.fullscreen) AskFullscreen();
  else if (!Look.fullscreen && Look.scale != was.scale)
    Backend->setSize(Look.scale * ClientWidth, Look.scale * ClientHeight);
  WindowExposed();
}

void WindowSetSize(int width, int height) {
  Backend->setSize(width, height);
  WindowExposed();
}

bool WindowCreate(std::string& error) {
  const WindowBackend* chosen = Headless() ? &HeadlessWindow : &SdlWindow;
  if (!chosen->create(error)) return false;
  Backend = chosen;
  return true;
}

void WindowShow() {
  // Started fullscreen: the manager carries it out once the window is mapped.
  if (Look.fullscreen) AskedUntil = NowMs() + AskedMs;
  Backend->show();
}

void WindowDestroy() {
  Backend->destroy();
  Backend = &HeadlessWindow;
}

void WindowSetCaption(const std::string& caption) {
  if (caption == Caption) return;
  Caption = caption;
  Backend->setTitle(caption);
  if (Look.fullscreen) WindowExposed();  // the margin shows it
}

void WindowNote(const std::string& text) {
  Note = text;
  NoteUntil = NowMs() + NoteMs;
  WindowExposed();
}

void WindowSetBar(const std::string& text, int permille, bool over) {
  permille = std::clamp(permille, 0, 1000);
  if (text == Bar && permille == BarPermille && over == BarOver) return;
  Bar = text;
  BarPermille = permille;
  BarOver = over;
  WindowExposed();
  if (!Pending) Pending = LastShown;
}

void ComposeBar(uint32_t* px, int pitch, int width, int height) {
  if (Bar.empty() || BarInMargin || !BarOver) return;
  int tw = 0, th = 0;
  MeasureText(Bar, MarginTextPt, tw, th);
  static Surface s;
  DrawBar(s, Bar, width, th);
  int top = std::max(0, height - s.height);
  for (int y = top; y < height; ++y)
    std::copy_n(&s.px[static_cast<size_t>(y - top) * s.width], width,
                px + static_cast<size_t>(y) * pitch);
}

void WindowSetIcon(const std::string& bmpPath) { Backend->setIcon(bmpPath); }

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

void WindowPresent(Surface& display) {
  if (Backend->shows && !Minimized) Pending = &display;
}

void WindowFlush() {
  if (FollowManager()) {
    WindowKept();
    if (!Pending) Pending = LastShown;
  }
  if (!Note.empty() && NowMs() >= NoteUntil) {
    Note.clear();
    WindowExposed();
    if (!Pending) Pending = LastShown;
  }
  Surface* display = Pending;
  Pending = nullptr;
  if (!display || !Backend->shows || Minimized) return;
  LastShown = display;
  uint64_t layer = Layer ? LayerChanges + Layer->version : LayerChanges;
  Shown now{display->version,    layer,          display->left,  display->top,
            display->backColour, OnScreen.width, OnScreen.height};
  if (now == OnScreen) return;
  Backend->present(*display);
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
