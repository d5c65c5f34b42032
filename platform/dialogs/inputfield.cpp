// The input dialog's model, the same for both backends: its prompt, its field in characters
// (the text, the caret and the selection, an input method's composition) and its answer. The
// window draws and feeds it (inputbox.cpp), the script answers it; it opens no window itself.
#include "platform/dialogs/inputfield.h"
#include <algorithm>
#include "platform/dialogs/backend.h"
#include "platform/dialogs/dialog.h"
#include "platform/text/text.h"

namespace {
constexpr size_t MaxChars = 255;  // bounds what the field has to draw

bool Open = false;
std::string Title, Prompt, ShownTitle, ShownPrompt, Text;
// Field holds whole code points, so the caret and the selection count characters; Text is its
// UTF-8 copy for the callers.
std::u32string Field, Composing, Rejected;
std::string ComposingUtf8;
// Anchor is the selection's fixed end and Caret its moving one; equal means nothing is selected.
// Neither may pass Field's size, which the erase and substr calls rely on.
size_t Caret = 0, Anchor = 0;
unsigned Changes = 0;
InputDone Done = nullptr;
bool ShowWindows = true;
// Settled at opening, so a later InputBoxShowWindows can't leave a shown window without its
// inputClosed.
bool Unseen = false;  // the open dialog has no window

void Changed() {
  // Every edit of Field has to end here, or Text goes stale and the window sees no new count to
  // redraw for.
  Text = Utf8Encode(Field);
  ++Changes;
}

bool Refused(char32_t c) {
  // Control characters include line breaks and tabs, so a pasted "a\nb" enters the field as "ab".
  return c < 0x20 || c == 0x7F || Rejected.find(c) != std::u32string::npos;
}

std::u32string Filtered(const std::string& utf8) {
  std::u32string out;
  for (char32_t c : Utf8Decode(utf8))
    if (!Refused(c)) out += c;
  return out;
}

size_t SelStart() { return std::min(Caret, Anchor); }
size_t SelEnd() { return std::max(Caret, Anchor); }

void DeleteSelection() {
  Field.erase(SelStart(), SelEnd() - SelStart());
  // With Caret 5 and Anchor 2 three characters go and both ends land on 2; without a selection
  // nothing changes.
  Caret = Anchor = SelStart();
}

void MoveTo(size_t to, bool shift) {
  // The clamp lets callers pass a position beyond the end, as the Right key does with Caret + 1.
  Caret = std::min(to, Field.size());
  if (!shift) Anchor = Caret;
}

void Close(const std::string& answer) {
  // All of the closing is done before the callback runs, so it may open the next dialog, or set
  // refused characters for it, without losing them here.
  InputDone done = Done;
  Open = false;
  Done = nullptr;
  Rejected.clear();
  Composing.clear();
  ComposingUtf8.clear();
  ++Changes;
  if (!Unseen) Dialogs().inputClosed();
  Unseen = false;
  if (done) done(answer);
}
}  // namespace

void InputBoxOpen(const BoxText& prompt, const BoxText& title, const std::string& defaultText,
                  InputDone done) {
  // A dialog opened over another replaces it: the old window is closed and the old callback is
  // never called. Rejected stays, since it may have been set for the dialog now opening.
  if (Open && !Unseen) Dialogs().inputClosed();
  Open = true;
  Unseen = !ShowWindows;
  Prompt = prompt.original;
  Title = title.original;
  ShownPrompt = prompt.shown;
  ShownTitle = title.shown;
  Field = Utf8Decode(defaultText);
  if (Field.size() > MaxChars) Field.resize(MaxChars);
  // Anchor at the start and Caret at the end select the whole default text, so the first character
  // typed replaces it.
  Anchor = 0;
  Caret = Field.size();
  Composing.clear();
  ComposingUtf8.clear();
  Done = done;
  Changed();
  // Comes last because the window takes its title and its size from the texts set above.
  if (!Unseen) Dialogs().inputOpened();
}

void InputBoxShowWindows(bool show) { ShowWindows = show; }

void InputBoxReject(const std::string& chars) { Rejected = Utf8Decode(chars); }

bool InputBoxIsOpen() { return Open; }
const std::string& InputBoxTitle() { return Title; }
const std::string& InputBoxPrompt() { return Prompt; }
const std::string& InputBoxShownTitle() { return ShownTitle; }
const std::string& InputBoxShownPrompt() { return ShownPrompt; }
const std::string& InputBoxText() { return Text; }

// The script's answer is typed as the player would type it, so refused characters drop out.
void InputBoxAnswer(const std::string& text) {
  if (!Open) return;
  Close(Utf8Encode(Filtered(text)));
}

void InputBoxCancel() {
  if (Open) Close("");
}

void InputBoxType(const std::string& utf8) {
  if (!Open) return;
  std::u32string add = Filtered(utf8);
  // The selection goes before the room is counted, so a full field of 255 with 5 selected still
  // takes 5 characters. Field never exceeds MaxChars, so the subtraction below can't wrap round.
  DeleteSelection();
  add.resize(std::min(add.size(), MaxChars - Field.size()));
  Field.insert(Caret, add);
  Caret = Anchor = Caret + add.size();
  Changed();
}

void InputBoxKey(EditKey key, bool shift) {
  if (!Open) return;
  bool selection = Caret != Anchor;
  switch (key) {
    case EditKey::Left:
      // Without shift, a selection collapses to its near end instead of moving one further: Caret
      // 5 and Anchor 2 go to 2 on Left and to 5 on Right.
      MoveTo(selection && !shift ? SelStart() : (Caret > 0 ? Caret - 1 : 0), shift);
      break;
    case EditKey::Right: MoveTo(selection && !shift ? SelEnd() : Caret + 1, shift); break;
    case EditKey::Home: MoveTo(0, shift); break;
    case EditKey::End: MoveTo(Field.size(), shift); break;
    case EditKey::SelectAll:
      Anchor = 0;
      Caret = Field.size();
      break;
    case EditKey::Back:
    case EditKey::Delete:
      if (!selection) {
        // With nothing selected, the neighbouring character is selected and then deleted as a
        // selection would be; at the field's edge there is none, and the text stays.
        if (key == EditKey::Back && Caret > 0) Anchor = Caret - 1;
        if (key == EditKey::Delete && Caret < Field.size()) Anchor = Caret + 1;
      }
      DeleteSelection();
      break;
  }
  Changed();
}

void InputBoxCompose(const std::string& utf8) {
  if (!Open) return;
  // The composition is kept beside Field and is no part of the answer; an empty one ends composing
  // and leaves the selection alone.
  Composing = Utf8Decode(utf8);
  ComposingUtf8 = utf8;
  // Composing over a selection replaces it, as typing would.
  if (!Composing.empty()) DeleteSelection();
  Changed();
}

const std::string& InputBoxComposition() { return ComposingUtf8; }
int InputBoxCaret() { return static_cast<int>(Caret); }
int InputBoxAnchor() { return static_cast<int>(Anchor); }
std::string InputBoxSelected() {
  return Utf8Encode(Field.substr(SelStart(), SelEnd() - SelStart()));
}

void InputBoxPlaceCaret(int chars, bool shift) {
  if (!Open) return;
  // Negative positions become 0 before the cast, which would otherwise turn them into huge values
  // and put the caret at the end.
  MoveTo(static_cast<size_t>(std::max(chars, 0)), shift);
  Changed();
}

unsigned InputBoxChanges() { return Changes; }
