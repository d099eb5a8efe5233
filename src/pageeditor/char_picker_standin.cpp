/*
 * Replaces the picker window by a recorder: each call is counted, but font and callback are kept
 * only while windowExists is set.
 */
#include "pageeditor/char_picker.h"

#include <utility>

bool CharacterPickerShown = false;
CharPickerCalls CharPickerPh = {0, -1, nullptr, false};

bool ShowCharacterPicker(int32_t font, CharPickedCallback callback) {
  ++CharPickerPh.count;
  CharacterPickerShown = CharPickerPh.windowExists;
  if (!CharacterPickerShown) return false;
  CharPickerPh.font = font;
  CharPickerPh.callback = std::move(callback);
  return true;
}
