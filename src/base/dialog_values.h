// Values of the shared input dialogs without the windows.
#pragma once
#include <cstdint>

// Option bits of the text and number input.
enum : int32_t {
  EDIT_SELECT_ALL = 1,  // select the whole text when the window becomes active
  EDIT_HEX_VALUE = 2,   // number input: show the initial value as "$%04X"
  EDIT_READ_ONLY = 4,   // text input: the field is read-only
  EDIT_SECRET = 8,      // text input: the entry is not shown and is cleared after the dialog
};

// The initial text of the number input.
void FormatNumberInput(int32_t value, int32_t options, char* out, int size);
// The number typed: "$" and hexadecimal digits, or a decimal whole number;
// anything else gives back the initial value.
int32_t ParseNumberInput(const char* text, int32_t initial);
// Copies text into buffer, cut to maxLength characters and terminated after them.
void StoreEditedText(const char* text, char* buffer, int32_t maxLength);
// A stored hint keeps no double quotes: each becomes a single quote.
void ReplaceDoubleQuotes(char* text);
