// The character picker: a window with the 256 characters of one terminal font
// that hands a clicked code, or -2 for "delete", to the editor that opened it.
#pragma once
#include <cstdint>
#include <functional>

using CharPickedCallback = std::function<void(int32_t font, int32_t code)>;

// Shows the picker for the font with the callback (every call replaces the
// callback, so the last opener receives the picks); false when there is no
// picker window.
bool ShowCharacterPicker(int32_t font, CharPickedCallback callback);
// True from a successful showing until the window closes.
extern bool CharacterPickerShown;

// What the picker was last asked while no picker window exists. A test that
// sets windowExists gets a "shown" picker and picks through the callback.
struct CharPickerCalls {
  int32_t count;
  int32_t font;
  CharPickedCallback callback;
  bool windowExists;
};
extern CharPickerCalls CharPickerPh;
