// The input dialog: editing its field in characters, the characters it refuses, how it
// answers, and how it looks and reacts to the mouse.
#include <SDL.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "platform/dialogs/dialog.h"
#include "platform/dialogs/inputbox.h"
#include "platform/dialogs/inputfield.h"
#include "platform/dialogs/messagebox.h"
#include "platform/text/text.h"
#include "platform/time/time.h"

namespace {
// Filled by Record, the callback OpenWith hands to InputBoxOpen. It is shared by all the tests
// here and outlives each one, so a test that counts answers has to clear it first.
std::vector<std::string> Answers;
void Record(const std::string& answer) { Answers.push_back(answer); }

// Any dialog an earlier test or case left open is cancelled before the new one opens. That cancel
// can itself record an empty answer, so clear Answers after this call, or make sure nothing is
// open before it.
void OpenWith(const std::string& text, const std::string& prompt = "prompt") {
  SetHeadless(true);
  InputBoxCancel();
  InputBoxOpen(prompt, "Title", text, Record);
}

// A step of editing: text to type, or a key.
struct Step {
  // Null marks a key step. When it is set, key and shift are ignored.
  const char* type;
  EditKey key;
  bool shift;
};
// The Left here is a filler that Apply never reads, since type is not null.
Step T(const char* text) { return {text, EditKey::Left, false}; }
Step K(EditKey key, bool shift = false) { return {nullptr, key, shift}; }

// Feeds the steps to the open dialog in order: typed text goes through InputBoxType and keys
// through InputBoxKey, so caret and selection carry over from one step to the next.
void Apply(const std::vector<Step>& steps) {
  for (const Step& s : steps) {
    if (s.type) InputBoxType(s.type);
    else InputBoxKey(s.key, s.shift);
  }
}
}  // namespace

// Each case opens a fresh dialog, plays its steps and checks text and caret together. In the row
// with End, Left, Left, Back, the caret goes 3, 2, 1 and Backspace then removes the first star,
// leaving two stars and caret 0. In the row that types ア, two Rights put the caret at 2, Backspace
// removes イ and returns it to 1, and typing moves it to 2 again.
TEST(InputBoxEditing, TheDefaultStartsSelectedAndEditsCountCharacters) {
  using enum EditKey;
  // clang-format off
  const struct { const char* start; std::vector<Step> steps; const char* text; int caret; const char* why; } cases[] = {
    {"***", {}, "***", 3, "opened with the caret at the end"},
    {"***", {T("A")}, "A", 1, "typing replaces the selected default"},
    {"***", {K(Back)}, "", 0, "Backspace removes the selection"},
    {"***", {K(Right), T("x")}, "***x", 4, "Right leaves the selection at its end"},
    {"***", {K(Left), T("x")}, "x***", 1, "Left leaves it at its start"},
    {"***", {K(End), K(Left), K(Left), K(Back)}, "**", 0, ""},
    {"***", {K(Home), K(Right), K(End, true), K(Delete)}, "*", 1, "Shift extends, Delete removes"},
    {"***", {K(End), K(Delete)}, "***", 3, "Delete at the end does nothing"},
    {"***", {K(Home), K(Back)}, "***", 0, "Backspace at the start does nothing"},
    {"ハイスコア", {K(End), K(Back)}, "ハイスコ", 4, "one character, not one byte"},
    {"ハイスコア", {K(Home), K(Right), K(Right), K(Back), T("ア")}, "ハアスコア", 2, ""},
    {"", {T("a\tb\r\nc\x7f")}, "abc", 3, "control characters are not typed"},
    {"xy", {K(SelectAll), T("速い")}, "速い", 2, ""},
  };
  // clang-format on
  for (const auto& c : cases) {
    OpenWith(c.start);
    Apply(c.steps);
    EXPECT_EQ(InputBoxText(), c.text) << c.start << ": " << c.why;
    // The caret counts characters, not bytes: after Backspace at the end of ハイスコア it is 4, though
    // the four characters left take 12 bytes in UTF-8.
    EXPECT_EQ(InputBoxCaret(), c.caret) << c.start << ": " << c.why;
  }
  OpenWith("");
  // Text that is too long is cut to what fits, not refused whole: of these 300 characters 255
  // stay, and the "b" typed next finds no room.
  InputBoxType(std::string(300, 'a'));
  InputBoxType("b");
  EXPECT_EQ(InputBoxText(), std::string(255, 'a')) << "the field holds 255 characters";
}

TEST(InputBoxEditing, RefusedCharactersStayOutOfTheFieldAndTheAnswerForThatDialogOnly) {
  OpenWith("***");
  InputBoxReject(",\"");
  // The refused characters are dropped one by one and the rest goes in, replacing the selected
  // default as typing does.
  InputBoxType("a,b\"c");
  EXPECT_EQ(InputBoxText(), "abc");
  // Cleared after OpenWith, whose cancel of an earlier dialog could have recorded an answer.
  Answers.clear();
  // This text never passes through the field, so the answer needs the same filtering as typing. It
  // also closes the dialog, which leaves OpenWith below nothing to cancel.
  InputBoxAnswer("x,\"y");  // answered by the script as if typed
  ASSERT_EQ(Answers.size(), 1u);
  EXPECT_EQ(Answers[0], "xy");

  OpenWith("***");
  InputBoxType("1,5");
  EXPECT_EQ(InputBoxText(), "1,5") << "the next dialog refuses nothing";

  // Refusing applies to what is typed from here on; the "1,5" already in the field stays. In UTF-8
  // ー begins with the same two bytes as ン, so a filter working on bytes would damage the ン that
  // must survive.
  InputBoxReject("ー");
  InputBoxType("ターン");
  EXPECT_EQ(InputBoxText(), "1,5タン") << "a refused character is a character, not bytes";
  InputBoxCancel();
}

TEST(InputBoxEditing, AnInputMethodsCompositionIsShownNotTypedUntilCommitted) {
  OpenWith("***");
  // The default is still selected here, and starting a composition already deletes it, before
  // anything is committed.
  InputBoxCompose("か");
  EXPECT_EQ(InputBoxComposition(), "か");
  EXPECT_EQ(InputBoxText(), "") << "composing over the selection replaces it";
  // Each call replaces the composition shown so far. The empty one ends it, and the committed
  // character then arrives as ordinary typing.
  InputBoxCompose("かん");
  InputBoxCompose("");
  InputBoxType("漢");
  EXPECT_EQ(InputBoxText(), "漢");
  EXPECT_EQ(InputBoxComposition(), "");
  InputBoxCancel();
}

TEST(InputBoxAnswers, OkGivesTheTextCancelGivesNothingAndEachCloseAnswersOnce) {
  // Done before the clear, so that an empty answer from a dialog left open is not counted.
  InputBoxCancel();
  Answers.clear();
  OpenWith(" 10");
  InputBoxType("3");
  InputBoxAnswer(InputBoxText());
  EXPECT_FALSE(InputBoxIsOpen());
  OpenWith(" 10");
  // The first cancel closes the dialog and records "". The second cancel and the late answer find
  // it closed and must add nothing, which leaves two answers for two dialogs.
  InputBoxCancel();
  InputBoxCancel();
  InputBoxAnswer("late");
  EXPECT_EQ(Answers, (std::vector<std::string>{"3", ""}));
  InputBoxType("x");
  InputBoxKey(EditKey::Back, false);
  EXPECT_EQ(Answers.size(), 2u) << "editing a closed dialog does nothing";
}

namespace {
struct KeyStep {
  Uint32 type;
  SDL_Keycode sym;
  bool repeat = false;
  Uint32 window = 0;  // the window SDL names; 0 is the one with the keyboard in this test
};
KeyStep Down(SDL_Keycode sym, bool repeat = false) { return {SDL_KEYDOWN, sym, repeat}; }
KeyStep Up(SDL_Keycode sym, Uint32 window = 0) { return {SDL_KEYUP, sym, false, window}; }

// Builds the event by hand and passes it straight to InputBoxEvent, with no window or event queue.
// Fields not set here stay zero.
InputOutcome Send(const KeyStep& k) {
  SDL_Event e{};
  e.type = k.type;
  e.key.type = k.type;
  e.key.state = k.type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = k.repeat;
  e.key.windowID = k.window;
  e.key.keysym.sym = k.sym;
  // SDL's key map is filled when its video starts, which it does not here.
  e.key.keysym.scancode = k.sym == SDLK_RETURN     ? SDL_SCANCODE_RETURN
                          : k.sym == SDLK_KP_ENTER ? SDL_SCANCODE_KP_ENTER
                                                   : SDL_SCANCODE_ESCAPE;
  return InputBoxEvent(e);
}
}  // namespace

// Answered on the press, the key would still be held as the dialog closed, and its repeats
// would reach the game as fresh presses.
TEST(InputBoxAnswers, ReturnAndEscAnswerOnTheReleaseOfAPressTheDialogSaw) {
  using enum InputOutcome;
  // clang-format off
  const struct { std::vector<KeyStep> keys; std::vector<InputOutcome> outcomes; const char* why; } cases[] = {
    {{Down(SDLK_RETURN), Up(SDLK_RETURN)},     {None, Ok},     "the release answers, not the press"},
    {{Down(SDLK_KP_ENTER), Up(SDLK_KP_ENTER)}, {None, Ok},     ""},
    {{Down(SDLK_ESCAPE), Up(SDLK_ESCAPE)},     {None, Cancel}, ""},
    {{Up(SDLK_RETURN)},                        {None},         "the release of the key that opened it"},
    {{Down(SDLK_RETURN, true), Up(SDLK_RETURN)}, {None, None}, "a repeat of a key pressed before it opened"},
    {{Down(SDLK_RETURN), Up(SDLK_RETURN, 7)},  {None, None},   "SDL's made-up release as window 7 lost the keyboard"},
    {{Down(SDLK_RETURN), Up(SDLK_ESCAPE)},     {None, None},   "a release of another key"},
    {{Down(SDLK_RETURN), Up(SDLK_RETURN, 7), Down(SDLK_RETURN), Up(SDLK_RETURN)}, {None, None, None, Ok},
     "the key pressed again after the made-up release"},
  };
  // clang-format on
  for (const auto& c : cases) {
    InputBoxWindowClose();  // which forgets the keys the last one saw go down
    OpenWith("20");
    // One outcome is kept for each event, so the comparison checks when the answer comes as well
    // as what it is: an Ok on the press would give {Ok, ...} and fail against {None, Ok}.
    std::vector<InputOutcome> got;
    for (const KeyStep& k : c.keys) got.push_back(Send(k));
    EXPECT_EQ(got, c.outcomes) << c.why;
    InputBoxCancel();
  }
}

// Sets up text drawing for the tests that measure or draw a dialog, and helps them judge the
// result by its pixels. The checks use positions from the measured layout and counts of a colour,
// not a stored picture.
class InputBoxLook : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(TextInit("ＭＳ　Ｐゴシック", error)) << error;
    Answers.clear();
  }
  void TearDown() override {
    // The dialog is closed while the text module is still up.
    InputBoxCancel();
    TextShutdown();
  }
  // Counts the pixels of exactly this colour. The box's right and bottom edges are exclusive, and
  // it must lie within the surface.
  static int Count(const Surface& s, const Box& b, uint32_t colour) {
    int n = 0;
    for (int y = b.y; y < b.y + b.h; ++y)
      for (int x = b.x; x < b.x + b.w; ++x) n += GetPixel(s, x, y) == colour;
    return n;
  }
  // True when the area holds at least one pure black pixel; greys do not count. x1 and y1 are
  // exclusive.
  static bool Inked(const Surface& s, int x0, int y0, int x1, int y1) {
    return Count(s, {x0, y0, x1 - x0, y1 - y0}, RGB(0, 0, 0)) > 0;
  }
};

TEST_F(InputBoxLook, ADesktopDialogWithThePromptsLinesAndTheSelectedDefault) {
  OpenWith(" 10", "数字で速さを入れて下さい\r\n1（速い）・・・");
  InputBoxLayout l = InputBoxMeasure();
  Surface s;
  InputBoxDraw(s, true);
  ASSERT_EQ(s.width, l.width);
  ASSERT_EQ(s.height, l.height);
  // Sampled just inside the corner, past the outer edge lines, and compared below with the
  // opposite corner to show that both are plain face.
  const uint32_t face = GetPixel(s, 2, 2), white = RGB(255, 255, 255);
  EXPECT_EQ(face, GetPixel(s, s.width - 3, s.height - 3));
  EXPECT_NE(face, white);
  EXPECT_GT(Count(s, {0, 0, s.width, s.height}, face), s.width * s.height / 2)
      << "mostly the grey face";

  // Two lines of prompt, one above the other, clear of the buttons.
  int skip = TextLineSkip(9);
  EXPECT_TRUE(Inked(s, l.promptX, l.promptY, l.ok.x, l.promptY + skip));
  // The second line gets three extra rows below, as slack for where its ink falls.
  EXPECT_TRUE(Inked(s, l.promptX, l.promptY + skip, l.ok.x, l.promptY + 2 * skip + 3));
  EXPECT_LE(l.promptX + l.promptWidth, l.ok.x);

  // The field: sunken (dark above, light below), white inside, the default highlighted.
  Box e = l.edit;
  EXPECT_NE(GetPixel(s, e.x + e.w / 2, e.y), white);
  EXPECT_EQ(GetPixel(s, e.x + e.w / 2, e.y + e.h - 1), white);
  // Two pixels in on each side, to leave the sunken frame out of the counts.
  Box inside{e.x + 2, e.y + 2, e.w - 4, e.h - 4};
  EXPECT_GT(Count(s, inside, white), inside.w * inside.h / 2);
  uint32_t highlight = GetPixel(s, e.x + 5, e.y + e.h / 2);
  EXPECT_NE(highlight, white) << "the selected default shows highlighted";
  // End drops the selection but keeps the text, so the next drawing shows the same field without
  // its highlight.
  InputBoxKey(EditKey::End, false);
  Surface after;
  InputBoxDraw(after, true);
  EXPECT_EQ(Count(after, inside, highlight), 0) << "no highlight once the selection is gone";
  EXPECT_TRUE(Inked(after, inside.x, inside.y, inside.x + 40, inside.y + inside.h))
      << "the text in black";

  // The caret blinks: only it differs between the two phases.
  Surface off;
  // Nothing is edited between this drawing and the last, so the caret phase is the one input that
  // changed.
  InputBoxDraw(off, false);
  int differ = 0;
  for (size_t i = 0; i < off.px.size(); ++i) differ += off.px[i] != after.px[i];
  EXPECT_GT(differ, 5);
  // Fewer pixels than the field is high: a caret one pixel wide fits this, while a change to the
  // text or frame is likely to exceed it.
  EXPECT_LT(differ, e.h);
}

TEST_F(InputBoxLook, ButtonsAnswerOnAClickThatStartsAndEndsOnThem) {
  InputBoxLayout l;
  auto centre = [](const Box& b) { return std::pair{b.x + b.w / 2, b.y + b.h / 2}; };
  const struct {
    bool downOnOk, upOnOk, upOnCancel;
    InputOutcome outcome;
    const char* why;
  } cases[] = {
      {true, true, false, InputOutcome::Ok, "a click on OK"},
      {false, false, true, InputOutcome::Cancel, "a click on Cancel"},
      {true, false, true, InputOutcome::None, "pressed on OK, let go on Cancel"},
      {false, true, false, InputOutcome::None, "pressed on Cancel, let go on OK"},
  };
  for (const auto& c : cases) {
    // A fresh dialog for each case, so a press from the case before cannot pair with this release.
    OpenWith("***");
    l = InputBoxMeasure();
    // False in downOnOk or upOnOk means the Cancel button.
    auto [dx, dy] = centre(c.downOnOk ? l.ok : l.cancel);
    auto [ux, uy] = centre(c.upOnOk ? l.ok : l.cancel);
    EXPECT_EQ(InputBoxMouse(dx, dy, true), InputOutcome::None) << c.why;
    EXPECT_EQ(InputBoxMouse(ux, uy, false), c.outcome) << c.why;
  }
  OpenWith("***");
  l = InputBoxMeasure();
  // Three pixels in from the field's right edge, well past the end of three stars.
  InputBoxMouse(l.edit.x + l.edit.w - 3, l.edit.y + 5, true);
  InputBoxMouse(l.edit.x + l.edit.w - 3, l.edit.y + 5, false);
  EXPECT_EQ(InputBoxCaret(), 3) << "a click past the text puts the caret at its end";
  // The anchor is the selection's other end; equal to the caret, it means nothing is selected.
  EXPECT_EQ(InputBoxAnchor(), 3) << "and ends the selection";
  // The press alone moves the caret; no release is needed.
  InputBoxMouse(l.edit.x + 3, l.edit.y + 5, true);
  EXPECT_EQ(InputBoxCaret(), 0);
}

// The message box of our own: its keys, its clicks and its look.
using MessageBoxLook = InputBoxLook;

TEST_F(MessageBoxLook, EnterAndSpacePressTheFocusedButtonEscCancelsAndTabMovesTheFocus) {
  // clang-format off
  const struct { std::vector<BoxKey> keys; BoxOutcome outcome; const char* why; } cases[] = {
    {{BoxKey::Enter}, BoxOutcome::Ok, "OK has the focus at first"},
    {{BoxKey::Space}, BoxOutcome::Ok, ""},
    {{BoxKey::Escape}, BoxOutcome::Cancel, ""},
    {{BoxKey::Tab, BoxKey::Enter}, BoxOutcome::Cancel, "Tab moves to Cancel"},
    {{BoxKey::Tab, BoxKey::Tab, BoxKey::Space}, BoxOutcome::Ok, "and back"},
    {{BoxKey::BackTab, BoxKey::Enter}, BoxOutcome::Cancel, "two buttons: either way is the other one"},
    {{BoxKey::Right, BoxKey::Right, BoxKey::Enter}, BoxOutcome::Cancel, "the arrows stop at the last button"},
    {{BoxKey::Right, BoxKey::Left, BoxKey::Enter}, BoxOutcome::Ok, ""},
    {{BoxKey::Tab, BoxKey::Escape}, BoxOutcome::Cancel, "Esc is Cancel wherever the focus is"},
  };
  // clang-format on
  for (const auto& c : cases) {
    // A new state for each case, so the focus starts on OK again.
    MessageBoxState box;
    box.text = "複数起動は出来ません！\r\n";
    BoxOutcome got = BoxOutcome::None;
    // Stops at the first answer. The check inside makes a key before the last one fail if it
    // answers early. Tab goes round, so twice is OK again, while Right stops, so twice is still
    // Cancel.
    for (size_t i = 0; i < c.keys.size() && got == BoxOutcome::None; ++i) {
      got = MessageBoxKey(box, c.keys[i]);
      if (i + 1 < c.keys.size()) { EXPECT_EQ(got, BoxOutcome::None) << c.why; }
    }
    EXPECT_EQ(got, c.outcome) << c.why;
  }
}

TEST_F(MessageBoxLook, AButtonAnswersOnAClickThatStartsAndEndsOnIt) {
  // One state serves all the cases on purpose: a click that was broken off must leave nothing
  // behind that changes the next one.
  MessageBoxState box;
  box.text = "エラーです。ファイルが開けません";
  MessageBoxLayout l = MessageBoxMeasure(box.text);
  auto centre = [](const Box& b) { return std::pair{b.x + b.w / 2, b.y + b.h / 2}; };
  auto [ox, oy] = centre(l.ok);
  auto [cx, cy] = centre(l.cancel);
  const struct {
    int dx, dy, ux, uy;
    BoxOutcome outcome;
    const char* why;
  } cases[] = {
      {ox, oy, ox, oy, BoxOutcome::Ok, "a click on OK"},
      {cx, cy, cx, cy, BoxOutcome::Cancel, "a click on Cancel"},
      {ox, oy, cx, cy, BoxOutcome::None, "pressed on OK, let go on Cancel"},
      {ox, oy, 2, 2, BoxOutcome::None, "pressed on OK, let go off it"},
      {2, 2, ox, oy, BoxOutcome::None, "pressed off the buttons"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MessageBoxMouse(box, c.dx, c.dy, true), BoxOutcome::None) << c.why;
    // The pointer is moved before the button is let go, as a real mouse would report it.
    MessageBoxMouseMove(box, c.ux, c.uy);
    EXPECT_EQ(MessageBoxMouse(box, c.ux, c.uy, false), c.outcome) << c.why;
  }
  // A press on Cancel gives it the focus, so Enter after an aborted click is Cancel.
  MessageBoxMouse(box, cx, cy, true);
  // Let go on the bare face, so the click gives no answer but the focus it moved stays on Cancel.
  MessageBoxMouse(box, 2, 2, false);
  EXPECT_EQ(MessageBoxKey(box, BoxKey::Enter), BoxOutcome::Cancel);
}

TEST_F(MessageBoxLook, TheTextOnTheGreyFaceAboveOkAndCancelWithTheFocusOnOk) {
  MessageBoxState box;
  box.text = "複数起動は出来ません！\r\n";
  MessageBoxLayout l = MessageBoxMeasure(box.text);
  Surface s;
  MessageBoxDraw(s, box);
  ASSERT_EQ(s.width, l.width);
  ASSERT_EQ(s.height, l.height);
  int skip = TextLineSkip(9);
  // One line of text and then a gap of 18 pixels. Had the closing line break counted as a line, OK
  // would sit a further line skip down.
  EXPECT_EQ(l.ok.y, l.textY + skip + 18) << "the line break at the end adds no empty line";
  EXPECT_TRUE(Inked(s, l.textX, l.textY, s.width - l.textX, l.textY + skip)) << "the text";
  EXPECT_FALSE(Inked(s, 0, 0, l.textX, l.ok.y)) << "centred, with a margin";
  EXPECT_LE(l.ok.x + l.ok.w, l.cancel.x);
  // At least 12 pixels stay free to the left of OK and, below, to the right of Cancel.
  EXPECT_GE(l.ok.x, 12);
  EXPECT_LE(l.cancel.x + l.cancel.w, s.width - 12);
  EXPECT_GT(Count(s, {0, 0, s.width, s.height}, DialogFace), s.width * s.height / 2);
  // The default button is framed in black; its label and the other's are inked.
  EXPECT_EQ(GetPixel(s, l.ok.x, l.ok.y), DialogInk);
  EXPECT_NE(GetPixel(s, l.cancel.x, l.cancel.y), DialogInk);
  // Counts dark pixels by their lowest byte, below 100, so the softened edges of letters count
  // too, unlike in Inked, which wants pure black.
  auto dark = [&](const Box& b) {
    int n = 0;
    for (int y = b.y; y < b.y + b.h; ++y)
      for (int x = b.x; x < b.x + b.w; ++x) n += (GetPixel(s, x, y) & 0xFF) < 100;
    return n;
  };
  // Inset by 5 so that the button's frame and edges are not counted as label.
  EXPECT_GT(dark(Inset(l.ok, 5)), 10) << "OK's label";
  EXPECT_GT(dark(Inset(l.cancel, 5)), 20) << "Cancel's label";

  // The focus moved to Cancel moves the frame with it.
  MessageBoxKey(box, BoxKey::Tab);
  // The layout measured above is used again, since moving the focus does not change the text it
  // was measured from.
  Surface moved;
  MessageBoxDraw(moved, box);
  EXPECT_NE(GetPixel(moved, l.ok.x, l.ok.y), DialogInk);
  EXPECT_EQ(GetPixel(moved, l.cancel.x, l.cancel.y), DialogInk);

  // A long line widens the box rather than being cut.
  std::string wide(60, 'W');
  MessageBoxLayout w = MessageBoxMeasure(wide);
  int tw = 0, th = 0;
  MeasureText(wide, 9, tw, th);
  // The text's width plus the margin on both sides, with one pixel of slack.
  EXPECT_GE(w.width, tw + 2 * w.textX - 1);
}

// With no window to show, the call returns at once as if OK had been pressed. The message keeps
// its own "\r\n" and gets one more "\n", which is why the expected text ends in both.
TEST(MessageBoxHeadless, TheTextGoesToStandardErrorAndCountsAsOk) {
  SetHeadless(true);
  ::testing::internal::CaptureStderr();
  bool ok = MessageBox("複数起動は出来ません！\r\n", "Shooting");
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(ok);
  EXPECT_EQ(err, "Shooting: 複数起動は出来ません！\r\n\n");
}
