// The message box's look, its keys and mouse, and its own modal wait: it only ever opens
// before the game window, so nothing else needs to run while it waits.
#include "platform/dialogs/messagebox.h"
#include <SDL.h>
#include <algorithm>
#include <cstring>
#include <vector>
#include "platform/dialogs/boxkeys.h"
#include "platform/text/text.h"
#include "platform/video/present.h"

namespace {
// Runs a modal OK/Cancel box: geometry, drawing, input rules and the wait for an answer.
// MessageBoxMeasure is the one source of positions; drawing and mouse handling both call it again
// on the box's text, so the picture and the clickable areas agree. MessageBoxShow prepares the
// font, opens the window and loops, while Handle turns each SDL event into a call that changes the
// MessageBoxState. The first outcome other than None ends the loop. Measuring needs the text
// system ready, so that comes first.
constexpr int Margin = 12;
constexpr int TextTop = 18, TextGap = 18;  // above the text, and between it and the buttons
constexpr int ButtonGap = 6;
constexpr int MinWidth = 200;
constexpr int WaitMs = 100;  // how long a signal's quit may wait to be seen

int LineWidth(const std::string& line) {
  int w = 0, h = 0;
  if (!line.empty()) MeasureText(line, DialogPt, w, h);
  return w;
}

const Box& ButtonBox(const MessageBoxLayout& l, BoxButton b) {
  return b == BoxButton::Ok ? l.ok : l.cancel;
}

// Writes b only on a hit and leaves it alone on a miss, so callers give it a value first and must
// look at the result before using it.
bool At(const MessageBoxLayout& l, int x, int y, BoxButton& b) {
  if (l.ok.Contains(x, y)) b = BoxButton::Ok;
  else if (l.cancel.Contains(x, y)) b = BoxButton::Cancel;
  else return false;
  return true;
}

BoxOutcome Pressed(BoxButton b) { return b == BoxButton::Ok ? BoxOutcome::Ok : BoxOutcome::Cancel; }

BoxButton Other(BoxButton b) { return b == BoxButton::Ok ? BoxButton::Cancel : BoxButton::Ok; }

bool KeyOf(const SDL_Keysym& k, BoxKey& out) {
  bool shift = (k.mod & KMOD_SHIFT) != 0;
  switch (k.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: out = BoxKey::Enter; return true;
    case SDLK_SPACE: out = BoxKey::Space; return true;
    case SDLK_ESCAPE: out = BoxKey::Escape; return true;
    // Shift+Tab arrives as the same key symbol as Tab; only the modifier tells them apart.
    case SDLK_TAB: out = shift ? BoxKey::BackTab : BoxKey::Tab; return true;
    case SDLK_LEFT:
    case SDLK_UP: out = BoxKey::Left; return true;
    case SDLK_RIGHT:
    case SDLK_DOWN: out = BoxKey::Right; return true;
    default: return false;
  }
}

// The box's own window has the desktop's dialog type and the focus; without a window
// manager the focus is set outright.
SDL_Window* OpenWindow(const std::string& title, const MessageBoxLayout& l) {
  // SDL reads this hint while it creates a window, so it is set just before and reset right after,
  // even on failure; otherwise windows made later would get the dialog type too.
  SDL_SetHint(SDL_HINT_X11_WINDOW_TYPE, "_NET_WM_WINDOW_TYPE_DIALOG");
  SDL_Window* w = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   l.width, l.height, SDL_WINDOW_HIDDEN);
  SDL_ResetHint(SDL_HINT_X11_WINDOW_TYPE);
  if (!w) return nullptr;
  SDL_ShowWindow(w);
  FocusWhenViewable(w);
  return w;
}

// The keys that answer, on their release; the others move the focus as they go down.
bool Answers(BoxKey key) {
  return key == BoxKey::Enter || key == BoxKey::Space || key == BoxKey::Escape;
}

// Returns None while the box should stay open. It only ever raises redraw; the loop in
// MessageBoxShow lowers it after drawing.
BoxOutcome Handle(MessageBoxState& box, BoxPresses& presses, const SDL_Event& e, Uint32 id,
                  bool& redraw) {
  BoxKey key;
  switch (e.type) {
    case SDL_QUIT: return BoxOutcome::Cancel;
    case SDL_KEYDOWN:
      // Auto-repeat is dropped, so holding Tab moves the focus once instead of flickering between
      // the buttons.
      if (e.key.repeat || !KeyOf(e.key.keysym, key)) return BoxOutcome::None;
      if (Answers(key)) {
        BoxKeyPressed(presses, e.key);
        return BoxOutcome::None;
      }
      redraw = true;
      return MessageBoxKey(box, key);
    case SDL_KEYUP:
      // BoxKeyReleased comes first in the condition so that it sees every release, including those
      // of keys the box has no use for.
      if (!BoxKeyReleased(presses, e.key) || !KeyOf(e.key.keysym, key) || !Answers(key))
        return BoxOutcome::None;
      return MessageBoxKey(box, key);
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (e.button.windowID != id || e.button.button != SDL_BUTTON_LEFT) return BoxOutcome::None;
      redraw = true;
      return MessageBoxMouse(box, e.button.x, e.button.y, e.type == SDL_MOUSEBUTTONDOWN);
    case SDL_MOUSEMOTION:
      if (e.motion.windowID != id) return BoxOutcome::None;
      redraw = true;
      MessageBoxMouseMove(box, e.motion.x, e.motion.y);
      return BoxOutcome::None;
    case SDL_WINDOWEVENT:
      if (e.window.windowID != id) return BoxOutcome::None;
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) return BoxOutcome::Cancel;
      redraw = true;
      return BoxOutcome::None;
    default: return BoxOutcome::None;
  }
}

// Under these drivers a window can be created but nobody sees it, and the modal loop would wait
// for an answer that cannot come. A null name means no video driver is running.
bool VisibleDriver() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
}
}  // namespace

MessageBoxLayout MessageBoxMeasure(const std::string& text) {
  MessageBoxLayout l{};
  std::vector<std::string> lines = BoxLines(text);
  int widest = 0;
  for (const std::string& line : lines) widest = std::max(widest, LineWidth(line));
  int buttons = 2 * DialogButtonW + ButtonGap;
  // With a widest line of 300 the width is 300 + 48 = 348 and textX is 24. With 100 the text asks
  // for 148, so MinWidth gives 200 and textX 50, as long as the buttons need no more.
  l.width = std::max({MinWidth, widest + 4 * Margin, buttons + 2 * Margin});
  l.textX = (l.width - widest) / 2;
  l.textY = TextTop;
  // Empty lines count as well. Three lines with a skip of 16 end at 18 + 48 = 66, which puts the
  // buttons' top at 84.
  int textBottom = TextTop + static_cast<int>(lines.size()) * TextLineSkip(DialogPt);
  int left = (l.width - buttons) / 2, top = textBottom + TextGap;
  l.ok = {left, top, DialogButtonW, DialogButtonH};
  l.cancel = {left + DialogButtonW + ButtonGap, top, DialogButtonW, DialogButtonH};
  l.height = top + DialogButtonH + Margin;
  return l;
}

void MessageBoxDraw(Surface& s, const MessageBoxState& box) {
  MessageBoxLayout l = MessageBoxMeasure(box.text);
  // Set before the resize, because both it and the clear fill with backColour.
  s.backColour = DialogFace;
  SurfaceResize(s, l.width, l.height);
  ClearSurface(s);
  std::vector<std::string> lines = BoxLines(box.text);
  int skip = TextLineSkip(DialogPt);
  // An empty line draws nothing but still takes its index, so the gap stays. Lines share one left
  // edge; only the block as a whole is centred.
  for (size_t i = 0; i < lines.size(); ++i)
    if (!lines[i].empty())
      DrawText(s, lines[i], l.textX, l.textY + static_cast<int>(i) * skip, DialogPt, DialogInk);
  for (BoxButton b : {BoxButton::Ok, BoxButton::Cancel}) {
    // Dragging off the held button lets it spring up, and dragging back presses it again, while
    // the focus stays where the press put it.
    bool down = box.held && box.hover && box.heldButton == b;
    DrawButton(s, ButtonBox(l, b), b == BoxButton::Ok ? "OK" : "Cancel", box.focus == b, down,
               box.focus == b);
  }
  ++s.version;
}

BoxOutcome MessageBoxKey(MessageBoxState& box, BoxKey key) {
  switch (key) {
    case BoxKey::Enter:
    case BoxKey::Space: return Pressed(box.focus);
    case BoxKey::Escape: return BoxOutcome::Cancel;
    case BoxKey::Tab:
    // With two buttons, forward and backward lead to the same place. The arrows below name their
    // target instead, so they stop at the ends and never wrap.
    case BoxKey::BackTab: box.focus = Other(box.focus); return BoxOutcome::None;
    case BoxKey::Left: box.focus = BoxButton::Ok; return BoxOutcome::None;
    case BoxKey::Right: box.focus = BoxButton::Cancel; return BoxOutcome::None;
  }
  return BoxOutcome::None;
}

BoxOutcome MessageBoxMouse(MessageBoxState& box, int x, int y, bool down) {
  MessageBoxLayout l = MessageBoxMeasure(box.text);
  BoxButton at = BoxButton::Ok;
  bool onButton = At(l, x, y, at);
  if (down) {
    // A press beside the buttons clears held and keeps the focus; heldButton then has no meaning,
    // since it is read only together with held.
    box.held = box.hover = onButton;
    box.heldButton = at;
    if (onButton) box.focus = at;
    return BoxOutcome::None;
  }
  // The position is tested again rather than taken from hover, so the release is judged rightly
  // even if no motion event came before it. This must be worked out before held is cleared.
  bool click = box.held && onButton && at == box.heldButton;
  box.held = box.hover = false;
  return click ? Pressed(at) : BoxOutcome::None;
}

void MessageBoxMouseMove(MessageBoxState& box, int x, int y) {
  BoxButton at = BoxButton::Ok;
  if (box.held) box.hover = At(MessageBoxMeasure(box.text), x, y, at) && at == box.heldButton;
}

// The return value says whether the box was shown, and ok which answer it got; ok is left
// untouched when the result is false.
bool MessageBoxShow(const std::string& text, const std::string& title, bool& ok) {
  if (!SDL_WasInit(SDL_INIT_VIDEO) || !VisibleDriver()) return false;
  std::string error;
  if (!TextReady() && !TextInit(DisplayFont, error)) {
    SDL_Log("message box: %s", error.c_str());
    return false;
  }
  MessageBoxState box;
  box.text = text;
  MessageBoxLayout l = MessageBoxMeasure(text);
  SDL_Window* w = OpenWindow(title, l);
  if (!w) {
    SDL_Log("message box: %s", SDL_GetError());
    return false;
  }
  Uint32 id = SDL_GetWindowID(w);
  Surface canvas;
  BoxPresses presses;
  // Starts true so that the first picture is presented before the first wait.
  bool redraw = true;
  BoxOutcome outcome = BoxOutcome::None;
  while (outcome == BoxOutcome::None) {
    if (redraw) {
      MessageBoxDraw(canvas, box);
      PresentSurface(w, canvas);
      redraw = false;
    }
    SDL_Event e;
    // On a timeout the outcome stays None and the loop simply goes round again, without redrawing.
    if (SDL_WaitEventTimeout(&e, WaitMs)) outcome = Handle(box, presses, e, id, redraw);
  }
  // Hidden, not destroyed: the process ends soon after, and an X request still addressed to
  // a destroyed window would end it with a fatal error first.
  if (!WindowGone(w)) SDL_HideWindow(w);
  ok = outcome == BoxOutcome::Ok;
  return true;
}
