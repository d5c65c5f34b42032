// The input dialog's look and window: a desktop-style box (grey face, bevelled buttons, a
// sunken edit field with its caret) drawn by our surface ops into a second SDL window.
#include "platform/dialogs/inputbox.h"
#include <SDL.h>
#include <algorithm>
#include <string>
#include <vector>
#include "platform/dialogs/boxkeys.h"
#include "platform/dialogs/dialog.h"
#include "platform/dialogs/dialoglook.h"
#include "platform/dialogs/inputfield.h"
#include "platform/text/text.h"
#include "platform/video/present.h"

namespace {
constexpr int Pt = DialogPt;
constexpr int Width = 360;
constexpr int Margin = 12;
constexpr int ButtonW = DialogButtonW, ButtonH = DialogButtonH, ButtonGap = 6;
constexpr int EditH = 22;
constexpr int Leading = 3;  // between the prompt's lines
constexpr int BlinkMs = 530;

constexpr uint32_t Face = DialogFace;
constexpr uint32_t Light = DialogLight;
constexpr uint32_t Shadow = DialogShadow;
constexpr uint32_t Dark = DialogDark;
constexpr uint32_t Ink = DialogInk;
constexpr uint32_t Paper = RGB(255, 255, 255);
constexpr uint32_t Highlight = RGB(0, 120, 215);

enum Button { NoButton, OkButton, CancelButton };

SDL_Window* Dlg = nullptr;
Surface Canvas;
Button Pressed = NoButton;
bool Hover = false;
int Scroll = 0;                   // pixels of the field's text scrolled out to the left
std::vector<SDL_Scancode> Stale;  // held when the dialog opened: ignored until released
BoxPresses Presses;               // of Return and Esc, which answer on their release
bool SwallowText = false;
struct Look {
  unsigned changes = ~0u;
  bool caret = false;
  Button pressed = NoButton;
  bool hover = false;
  bool operator==(const Look&) const = default;
};
Look OnScreen;
unsigned SeenChanges = ~0u;
int64_t LastChange = 0;

// The prompt's lines, each wrapped to the room left of the buttons.
std::vector<std::string> PromptLines(int room) {
  std::vector<std::string> lines;
  for (const std::string& raw : BoxLines(InputBoxShownPrompt())) {
    std::u32string rest = Utf8Decode(raw), line;
    for (char32_t c : rest) {
      int w = 0, h = 0;
      MeasureText(Utf8Encode(line + c), Pt, w, h);
      if (w > room && !line.empty()) {
        lines.push_back(Utf8Encode(line));
        line.clear();
      }
      line += c;
    }
    lines.push_back(Utf8Encode(line));
  }
  return lines;
}

int TextWidth(const std::u32string& text) {
  int w = 0, h = 0;
  if (!text.empty()) MeasureText(Utf8Encode(text), Pt, w, h);
  return w;
}

// The field's text with the selection or the composition in progress, scrolled so the
// caret stays in view.
void DrawField(Surface& s, const Box& edit, bool caretOn) {
  Bevel(s, edit, Shadow, Light);
  Bevel(s, Inset(edit, 1), Dark, Face);
  Box inner = Inset(edit, 2);
  Surface field;
  field.backColour = Paper;
  SurfaceResize(field, inner.w, inner.h);
  ClearSurface(field);

  std::u32string text = Utf8Decode(InputBoxText()), composing = Utf8Decode(InputBoxComposition());
  size_t caret = std::min<size_t>(InputBoxCaret(), text.size());
  size_t anchor = std::min<size_t>(InputBoxAnchor(), text.size());
  size_t selFrom = std::min(caret, anchor), selTo = std::max(caret, anchor);
  int lineH = TextLineSkip(Pt), ty = (inner.h - lineH) / 2;
  int caretX = TextWidth(text.substr(0, caret)) + TextWidth(composing);
  int room = inner.w - 4;
  if (caretX - Scroll > room) Scroll = caretX - room;
  if (caretX < Scroll) Scroll = caretX;
  int x0 = 2 - Scroll;

  auto put = [&](const std::u32string& part, int x, uint32_t colour) {
    if (!part.empty()) DrawText(field, Utf8Encode(part), x, ty, Pt, colour);
  };
  if (!composing.empty()) {
    std::u32string before = text.substr(0, caret);
    int cx = x0 + TextWidth(before), cw = TextWidth(composing);
    put(before, x0, Ink);
    put(composing, cx, Ink);
    Line(field, cx, ty + lineH - 1, cx + cw - 1, ty + lineH - 1, Ink);  // composition underline
    put(text.substr(caret), cx + cw, Ink);
  } else {
    int sx = x0 + TextWidth(text.substr(0, selFrom));
    std::u32string selected = text.substr(selFrom, selTo - selFrom);
    int sw = TextWidth(selected);
    put(text.substr(0, selFrom), x0, Ink);
    if (sw > 0) FilledBox(field, sx, ty, sx + sw - 1, ty + lineH - 1, Highlight);
    put(selected, sx, Paper);
    put(text.substr(selTo), sx + sw, Ink);
  }
  if (caretOn) Line(field, x0 + caretX, ty, x0 + caretX, ty + lineH - 1, Ink);
  BitBlt(s, inner.x, inner.y, inner.w, inner.h, field, 0, 0, SRCCOPY);
}

Button ButtonAt(const InputBoxLayout& l, int x, int y) {
  if (l.ok.Contains(x, y)) return OkButton;
  if (l.cancel.Contains(x, y)) return CancelButton;
  return NoButton;
}

// The caret goes to the character boundary nearest the click.
void PlaceCaretAt(const InputBoxLayout& l, int x, bool shift) {
  std::u32string text = Utf8Decode(InputBoxText());
  int target = x - (l.edit.x + 2 + 2 - Scroll);
  size_t best = 0;
  int bestDist = 1 << 30;
  for (size_t k = 0; k <= text.size(); ++k) {
    int d = std::abs(TextWidth(text.substr(0, k)) - target);
    if (d < bestDist) bestDist = d, best = k;
  }
  InputBoxPlaceCaret(static_cast<int>(best), shift);
}

bool IsStale(SDL_Scancode code) {
  return std::find(Stale.begin(), Stale.end(), code) != Stale.end();
}

InputOutcome Key(const SDL_KeyboardEvent& k) {
  SDL_Scancode code = k.keysym.scancode;
  SwallowText = false;
  if (IsStale(code)) {
    SwallowText = true;  // the text this held key's repeat is about to produce
    return InputOutcome::None;
  }
  // While an input method composes, the keys are its own.
  if (!InputBoxComposition().empty()) return InputOutcome::None;
  bool shift = (k.keysym.mod & KMOD_SHIFT) != 0, ctrl = (k.keysym.mod & KMOD_CTRL) != 0;
  switch (k.keysym.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
    case SDLK_ESCAPE:
      if (!k.repeat) BoxKeyPressed(Presses, k);
      return InputOutcome::None;
    case SDLK_BACKSPACE: InputBoxKey(EditKey::Back, shift); break;
    case SDLK_DELETE: InputBoxKey(EditKey::Delete, shift); break;
    case SDLK_LEFT: InputBoxKey(EditKey::Left, shift); break;
    case SDLK_RIGHT: InputBoxKey(EditKey::Right, shift); break;
    case SDLK_HOME: InputBoxKey(EditKey::Home, shift); break;
    case SDLK_END: InputBoxKey(EditKey::End, shift); break;
    default: break;
  }
  if (!ctrl) return InputOutcome::None;
  if (k.keysym.sym == SDLK_a) InputBoxKey(EditKey::SelectAll, false);
  if (k.keysym.sym == SDLK_c || k.keysym.sym == SDLK_x) {
    std::string selected = InputBoxSelected();
    if (!selected.empty()) SDL_SetClipboardText(selected.c_str());
    if (k.keysym.sym == SDLK_x) InputBoxKey(EditKey::Delete, false);
  }
  if (k.keysym.sym == SDLK_v && SDL_HasClipboardText()) {
    char* pasted = SDL_GetClipboardText();
    InputBoxType(pasted);
    SDL_free(pasted);
  }
  return InputOutcome::None;
}

InputOutcome KeyReleased(const SDL_KeyboardEvent& k) {
  SDL_Scancode code = k.keysym.scancode;
  Stale.erase(std::remove(Stale.begin(), Stale.end(), code), Stale.end());
  if (!BoxKeyReleased(Presses, k)) return InputOutcome::None;
  if (k.keysym.sym == SDLK_ESCAPE) return InputOutcome::Cancel;
  return InputOutcome::Ok;
}

// Raising asks the window manager; without one (or with one that only raises) the keys
// would go nowhere once the dialog is gone, so the focus is also set outright.
void Focus(SDL_Window* w) {
  SDL_RaiseWindow(w);
  SDL_SetWindowInputFocus(w);
}

// One window serves every dialog of the run, hidden in between: destroying it has ended the
// program with a fatal X error (a request still addressed to the destroyed window).
SDL_Window* CreateDialogWindow(const InputBoxLayout& l, int x, int y) {
  SDL_SetHint(SDL_HINT_X11_WINDOW_TYPE, "_NET_WM_WINDOW_TYPE_DIALOG");
  SDL_Window* w = SDL_CreateWindow(InputBoxShownTitle().c_str(), x, y, l.width, l.height,
                                   SDL_WINDOW_HIDDEN | SDL_WINDOW_SKIP_TASKBAR);
  SDL_ResetHint(SDL_HINT_X11_WINDOW_TYPE);
  if (w && GameWindow()) SDL_SetWindowModalFor(w, GameWindow());
  return w;
}

// A window another client destroyed is left to SDL as it is (hiding or destroying it would
// wait for ever for the server's word), and the next dialog gets a new one.
SDL_Window* LiveDialog() {
  if (Dlg && WindowGone(Dlg)) Dlg = nullptr;
  return Dlg;
}

void SetImeSpot() {
  InputBoxLayout l = InputBoxMeasure();
  SDL_Rect r{l.edit.x, l.edit.y, l.edit.w, l.edit.h};
  SDL_SetTextInputRect(&r);
}
}  // namespace

InputBoxLayout InputBoxMeasure() {
  InputBoxLayout l{};
  l.width = Width;
  l.promptX = Margin;
  l.promptY = Margin;
  l.promptWidth = Width - 3 * Margin - ButtonW;
  int lines = static_cast<int>(PromptLines(l.promptWidth).size());
  int promptBottom = Margin + lines * (TextLineSkip(Pt) + Leading);
  int buttonsBottom = Margin + 2 * ButtonH + ButtonGap;
  l.ok = {Width - Margin - ButtonW, Margin, ButtonW, ButtonH};
  l.cancel = {l.ok.x, Margin + ButtonH + ButtonGap, ButtonW, ButtonH};
  l.edit = {Margin, std::max(promptBottom, buttonsBottom) + 10, Width - 2 * Margin, EditH};
  l.height = l.edit.y + EditH + Margin;
  return l;
}

void InputBoxDraw(Surface& s, bool caretOn) {
  InputBoxLayout l = InputBoxMeasure();
  s.backColour = Face;
  SurfaceResize(s, l.width, l.height);
  ClearSurface(s);
  std::vector<std::string> lines = PromptLines(l.promptWidth);
  int skip = TextLineSkip(Pt) + Leading;
  for (size_t i = 0; i < lines.size(); ++i)
    DrawText(s, lines[i], l.promptX, l.promptY + static_cast<int>(i) * skip, Pt, Ink);
  DrawButton(s, l.ok, "OK", true, Pressed == OkButton && Hover);
  DrawButton(s, l.cancel, "Cancel", false, Pressed == CancelButton && Hover);
  DrawField(s, l.edit, caretOn);
  ++s.version;
}

InputOutcome InputBoxMouse(int x, int y, bool down) {
  if (!InputBoxIsOpen()) return InputOutcome::None;
  InputBoxLayout l = InputBoxMeasure();
  Button at = ButtonAt(l, x, y);
  if (down) {
    Pressed = at;
    Hover = at != NoButton;
    if (l.edit.Contains(x, y)) PlaceCaretAt(l, x, false);
    return InputOutcome::None;
  }
  Button was = Pressed;
  Pressed = NoButton;
  Hover = false;
  if (was == NoButton || was != at) return InputOutcome::None;
  return was == OkButton ? InputOutcome::Ok : InputOutcome::Cancel;
}

InputOutcome InputBoxMouseMove(int x, int y) {
  if (Pressed != NoButton) Hover = ButtonAt(InputBoxMeasure(), x, y) == Pressed;
  return InputOutcome::None;
}

void InputBoxWindowOpen() {
  SDL_Window* game = GameWindow();
  InputBoxLayout l = InputBoxMeasure();
  int gx = SDL_WINDOWPOS_CENTERED, gy = SDL_WINDOWPOS_CENTERED, gw = 0, gh = 0;
  if (game) {
    SDL_GetWindowPosition(game, &gx, &gy);
    SDL_GetWindowSize(game, &gw, &gh);
    gx += (gw - l.width) / 2;
    gy += (gh - l.height) / 2;
  }
  if (!LiveDialog()) Dlg = CreateDialogWindow(l, gx, gy);
  if (!Dlg) {
    // Without a window of its own the dialog can still be answered from the keyboard.
    SDL_Log("input dialog: %s", SDL_GetError());
  } else {
    SDL_SetWindowTitle(Dlg, InputBoxShownTitle().c_str());
    SDL_SetWindowSize(Dlg, l.width, l.height);
    SDL_SetWindowPosition(Dlg, gx, gy);
    SDL_ShowWindow(Dlg);
    FocusWhenViewable(Dlg);
  }
  Pressed = NoButton;
  Hover = false;
  Scroll = 0;
  SwallowText = false;
  Stale.clear();
  Presses = {};
  int count = 0;
  const Uint8* held = SDL_GetKeyboardState(&count);
  for (int i = 0; i < count; ++i)
    if (held[i]) Stale.push_back(static_cast<SDL_Scancode>(i));
  OnScreen = Look{};
  SeenChanges = ~0u;
  SetImeSpot();
  SDL_StartTextInput();
}

void InputBoxWindowClose() {
  SDL_StopTextInput();
  if (LiveDialog()) SDL_HideWindow(Dlg);
  Pressed = NoButton;
  Presses = {};
  if (GameWindow()) Focus(GameWindow());
}

bool InputBoxOwnsEvent(const SDL_Event& e) {
  if (!InputBoxIsOpen()) return false;
  Uint32 id = Dlg ? SDL_GetWindowID(Dlg) : 0;
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING: return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return id && e.button.windowID == id;
    case SDL_MOUSEMOTION: return id && e.motion.windowID == id;
    case SDL_WINDOWEVENT: return id && e.window.windowID == id;
    default: return false;
  }
}

InputOutcome InputBoxEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN: return Key(e.key);
    case SDL_KEYUP: return KeyReleased(e.key);
    case SDL_TEXTINPUT:
      if (!SwallowText) InputBoxType(e.text.text);
      SwallowText = false;
      return InputOutcome::None;
    case SDL_TEXTEDITING: InputBoxCompose(e.edit.text); return InputOutcome::None;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (e.button.button != SDL_BUTTON_LEFT) return InputOutcome::None;
      return InputBoxMouse(e.button.x, e.button.y, e.type == SDL_MOUSEBUTTONDOWN);
    case SDL_MOUSEMOTION: return InputBoxMouseMove(e.motion.x, e.motion.y);
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) return InputOutcome::Cancel;
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED) OnScreen = Look{};
      return InputOutcome::None;
    default: return InputOutcome::None;
  }
}

void InputBoxRefresh(int64_t now) {
  if (!Dlg || !InputBoxIsOpen()) return;
  if (InputBoxChanges() != SeenChanges) {
    SeenChanges = InputBoxChanges();
    LastChange = now;
  }
  // The caret shows steadily while the player types, then blinks.
  Look look{SeenChanges, ((now - LastChange) / BlinkMs) % 2 == 0, Pressed, Hover};
  if (look == OnScreen) return;
  InputBoxDraw(Canvas, look.caret);
  PresentSurface(Dlg, Canvas);
  OnScreen = look;
}

int64_t InputBoxNextBlink(int64_t now) {
  if (!Dlg || !InputBoxIsOpen()) return -1;
  return now + BlinkMs - (now - LastChange) % BlinkMs;
}
