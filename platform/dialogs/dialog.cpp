// The boxes' backend for the run, and the message box through it.
#include "platform/dialogs/dialog.h"
#include <utility>
#include "platform/dialogs/backend.h"
#include "platform/language/language.h"
#include "platform/time/time.h"

// Asked afresh on every call, so the headless choice has to be made before a box opens: a change
// in between would send the close to the other backend.
const DialogBackend& Dialogs() { return Headless() ? HeadlessDialogs : WindowDialogs; }

BoxText::BoxText(const char* text) : original(text), shown(Tr(text)) {}
BoxText::BoxText(const std::string& text) : original(text), shown(Tr(text.c_str())) {}
// Takes both texts as given, with no catalogue lookup.
BoxText::BoxText(std::string original, std::string shown)
    : original(std::move(original)), shown(std::move(shown)) {}

bool MessageBox(const BoxText& text, const BoxText& title) {
  return Dialogs().message(text.shown, title.shown);
}
