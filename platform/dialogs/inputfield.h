// The input dialog's field as its window edits it, in characters; the tests edit it so too.
#pragma once
#include <string>

// Nothing happens while no dialog is open.
enum class EditKey { Left, Right, Home, End, Back, Delete, SelectAll };
void InputBoxType(const std::string& utf8);  // replaces the selection; control characters dropped
void InputBoxKey(EditKey key, bool shift);   // shift extends the selection
// An input method's text still being composed, shown at the caret; "" when it ends.
void InputBoxCompose(const std::string& utf8);
const std::string& InputBoxComposition();
int InputBoxCaret();   // characters before the caret
int InputBoxAnchor();  // the other end of the selection
std::string InputBoxSelected();
void InputBoxPlaceCaret(int chars, bool shift);
// Bumped by every change to the open dialog, so its window redraws only when needed.
unsigned InputBoxChanges();
