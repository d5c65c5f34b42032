// The game window over SDL2, no vsync: pictures go through X11 shared memory where the server
// offers it (window_x11.cpp), else through SDL's renderer, a streaming texture of the 384 x 250
// picture that SDL scales into the window, nearest pixel. The dialogs' windows take a surface.
#include <SDL.h>
#include <algorithm>
#include <cstring>
#include "platform/sys/sys.h"
#include "platform/video/present.h"
#include "platform/video/window.h"
#include "platform/video/window_x11.h"

namespace {
SDL_Window* Win = nullptr;
// The icon is 64 x 64; a file this large is not one of ours.
constexpr size_t MaxIconBytes = 1 << 20;

SDL_Renderer* Renderer = nullptr;
SDL_Texture* Picture = nullptr;
SDL_Texture* Strip = nullptr;  // the margins' text
SDL_Rect StripAt{};
// Pictures through X11 shared memory; the benchmark may ask for the renderer instead.
bool UseX11 = false;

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

void CloseRenderer() {
  if (Strip) SDL_DestroyTexture(Strip);
  if (Picture) SDL_DestroyTexture(Picture);
  if (Renderer) SDL_DestroyRenderer(Renderer);
  Strip = Picture = nullptr;
  Renderer = nullptr;
}

// A GL renderer that is a software rasterizer (Mesa's under Xvfb, or on a machine without a
// driver) costs several times SDL's own software renderer for the same picture.
bool SoftwareGl() {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(Renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0)
    return false;
  using GetString = const unsigned char* (*)(unsigned);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = getString ? getString(0x1F01) : nullptr;  // GL_RENDERER
  if (!name) return false;
  const char* text = reinterpret_cast<const char*>(name);
  return std::strstr(text, "llvmpipe") || std::strstr(text, "softpipe") ||
         std::strstr(text, "Software Rasterizer") || std::strstr(text, "swrast");
}

// SDL's choice of driver (accelerated where there is one) unless it renders in software
// anyway, and then SDL's software renderer; the player's SDL_RENDER_DRIVER is taken as it is.
// No vsync: the loop paces itself, and a present must not wait for the screen's refresh.
bool OpenRenderer() {
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  Renderer = SDL_CreateRenderer(Win, -1, 0);
  const char* asked = SDL_getenv("SDL_RENDER_DRIVER");
  if (Renderer && !(asked && *asked) && SoftwareGl()) {
    SDL_DestroyRenderer(Renderer);
    Renderer = SDL_CreateRenderer(Win, -1, SDL_RENDERER_SOFTWARE);
  }
  if (Renderer)
    Picture = SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                ClientWidth, ClientHeight);
  if (!Picture) CloseRenderer();
  return Picture != nullptr;
}

// The window's connection to X (for its real size and placing) and then the present path: a
// GL renderer may make SDL create the window again, under the connection's feet.
bool OpenPresent(bool x11) {
  X11Open(Win);
  UseX11 = x11 && X11CanPresent();
  if (UseX11) return true;
  X11Close();
  if (!OpenRenderer()) return false;
  X11Open(Win);
  return true;
}

// The margins' text into its texture; none when there is no text or no room.
void MakeStrip(const Margins& m) {
  if (Strip) SDL_DestroyTexture(Strip);
  Strip = nullptr;
  if (!m.text) return;
  const Surface& s = *m.text;
  Strip = SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STATIC, s.width,
                            s.height);
  if (Strip) SDL_UpdateTexture(Strip, nullptr, s.px.data(), s.width * 4);
  StripAt = {m.textX, m.textY, s.width, s.height};
}

void PresentRendered(const Surface& display) {
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(Renderer, &w, &h) != 0) return;
  // SDL's drawable has the size SDL believes in; the picture fits what the window really has.
  if (int realW = 0, realH = 0; X11WindowSize(realW, realH)) {
    w = std::min(w, realW);
    h = std::min(h, realH);
  }
  Margins m = WindowMargins(w, h);
  void* px = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(Picture, nullptr, &px, &pitch) != 0) {
    WindowExposed();  // the margins are still to be drawn
    return;
  }
  ComposeClientRows(display, static_cast<uint32_t*>(px), pitch / 4, ClientWidth, ClientHeight);
  ComposeBar(static_cast<uint32_t*>(px), pitch / 4, ClientWidth, ClientHeight);
  SDL_UnlockTexture(Picture);
  if (m.changed) MakeStrip(m);
  // What a present leaves behind is undefined, so every picture is drawn whole.
  SDL_SetRenderDrawColor(Renderer, 0, 0, 0, 255);
  SDL_RenderClear(Renderer);
  SDL_Rect to{m.picture.x, m.picture.y, m.picture.w, m.picture.h};
  SDL_RenderCopy(Renderer, Picture, nullptr, &to);
  if (Strip) SDL_RenderCopy(Renderer, Strip, nullptr, &StripAt);
  SDL_RenderPresent(Renderer);
}

// The picture into the X server's shared memory, the margins drawn when they changed.
bool PresentX11(const Surface& display) {
  uint32_t* px = nullptr;
  int pitch = 0;
  if (!X11PictureBuffer(px, pitch)) return false;
  ComposeClientRows(display, px, pitch, ClientWidth, ClientHeight);
  int w = 0, h = 0;
  X11WindowSize(w, h);
  Margins m = WindowMargins(w, h);
  ComposeBar(px, pitch, ClientWidth, ClientHeight);
  const PictureRect& r = m.picture;
  if (m.changed) {
    X11ClearOutside(w, h, r.x, r.y, r.w, r.h);
    if (m.text) X11PutSmall(*m.text, m.textX, m.textY);
  }
  X11SendPicture(r.x, r.y, r.w, r.h);
  return true;
}

void Present(const Surface& display) {
  if (UseX11 && PresentX11(display)) return;
  if (UseX11) {
    // The server refused its shared memory: the renderer from now on.
    UseX11 = false;
    X11Close();
    if (!OpenRenderer()) return;
    X11Open(Win);
    WindowExposed();
  }
  if (Renderer) PresentRendered(display);
}

SDL_Rect Windowed{};  // where the window was before a fullscreen with no window manager

// With no window manager a fullscreen request goes unheard and SDL believes it anyway: the
// window is then put in place by us, as X lets a client do, over the whole screen or back
// where it was (centred at its first size when it started fullscreen).
void PlaceUnmanaged() {
  const WindowLook& look = WindowLookNow();
  SDL_Rect screen{}, r = Windowed;
  SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(Win), &screen);
  if (look.fullscreen) r = screen;
  else if (r.w <= 0 || r.h <= 0) {
    r.w = look.scale * ClientWidth;
    r.h = look.scale * ClientHeight;
    r.x = screen.x + std::max(0, (screen.w - r.w) / 2);
    r.y = screen.y + std::max(0, (screen.h - r.h) / 2);
  }
  X11PlaceWindow(r.x, r.y, r.w, r.h);
}

void Fullscreen() {
  bool on = WindowLookNow().fullscreen;
  bool unmanaged = !X11WindowManaged();
  // The manager changed it on its own before (i3 leaves fullscreen when a box opens), and SDL,
  // still believing the old state, would take this request for one carried out already: the
  // manager is asked directly. (Telling SDL when the manager changed it costs SDL's 100 ms wait
  // for a change that has already come.)
  bool sdlOn = (SDL_GetWindowFlags(Win) & SDL_WINDOW_FULLSCREEN) != 0;
  if (!unmanaged && sdlOn == on) {
    X11AskFullscreen(on);
    return;
  }
  if (unmanaged && on) {
    SDL_GetWindowPosition(Win, &Windowed.x, &Windowed.y);
    SDL_GetWindowSize(Win, &Windowed.w, &Windowed.h);
  }
  SDL_SetWindowFullscreen(Win, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  if (unmanaged) PlaceUnmanaged();
}

void SetSize(int width, int height) {
  SDL_SetWindowSize(Win, width, height);
  for (int i = 0; i < 100; ++i) {
    SDL_PumpEvents();
    int w = 0, h = 0;
    SDL_GetWindowSize(Win, &w, &h);
    if (w == width && h == height) break;
    SDL_Delay(10);
  }
}

void Destroy() {
  CloseRenderer();
  X11Close();
  if (Win) SDL_DestroyWindow(Win);
  Win = nullptr;
}

bool Create(std::string& error) {
  const WindowLook& look = WindowLookNow();
  // A scale larger than the screen allows is cut down to the largest that fits.
  int scale = look.scale;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0)
    while (scale > 1 && (scale * ClientWidth > usable.w || scale * ClientHeight > usable.h))
      --scale;
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (look.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  Win = SDL_CreateWindow(WindowCaption().c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         scale * ClientWidth, scale * ClientHeight, flags);
  if (!Win) {
    error = SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(Win, ClientWidth, ClientHeight);
  // T5_PRESENT=renderer takes SDL's renderer where X11's shared memory would serve.
  const char* path = SDL_getenv("T5_PRESENT");
  if (!OpenPresent(!(path && std::strcmp(path, "renderer") == 0))) {
    error = SDL_GetError();
    Destroy();
    return false;
  }
  if (look.fullscreen && !X11WindowManaged()) PlaceUnmanaged();
  return true;
}

// Centred as the player sees it: the manager's frame in the middle of the screen, where a
// manager would put the frame's corner where the window's own was asked for.
// Started fullscreen too: the frame is where the window goes back to when it leaves it.
void Show() {
  SDL_Rect screen{};
  if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(Win), &screen) == 0)
    X11CentreFrame(screen.x, screen.y, screen.w, screen.h, !WindowLookNow().fullscreen);
  SDL_ShowWindow(Win);
}
void SetTitle(const std::string& title) { SDL_SetWindowTitle(Win, title.c_str()); }

void SetIcon(const std::string& bmpPath) {
  // Read here rather than by SDL's fopen, which would wait for ever on a pipe by its name.
  std::string bytes, why;
  if (ReadRegularFile(bmpPath, MaxIconBytes, bytes, why) != FileRead::Read) return;
  SDL_Surface* icon =
      SDL_LoadBMP_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1);
  if (!icon) return;
  SDL_SetWindowIcon(Win, icon);
  SDL_FreeSurface(icon);
}
}  // namespace

const WindowBackend SdlWindow = {true,    Create,     Show,    Destroy, SetTitle,
                                 SetIcon, Fullscreen, SetSize, Present, X11ManagerFullscreen};

SDL_Window* GameWindow() { return Win; }

void PresentSurface(SDL_Window* window, const Surface& s) {
  SDL_Surface* ws = window ? SDL_GetWindowSurface(window) : nullptr;
  if (!ws) return;
  if (SDL_MUSTLOCK(ws)) SDL_LockSurface(ws);
  CopyRows(ws, s);
  if (SDL_MUSTLOCK(ws)) SDL_UnlockSurface(ws);
  SDL_UpdateWindowSurface(window);
}

void WindowUsePresentPath(PresentPath path) {
  if (!Win) return;
  if (path == PresentPath::Renderer && !Renderer) {
    X11Close();
    OpenRenderer();
    X11Open(Win);
  }
  UseX11 = path == PresentPath::X11 && X11CanPresent();
  WindowExposed();
}
