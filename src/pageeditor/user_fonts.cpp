/*
 * Builds the texts that describe the font slots and the font memory, and loads a font file into a
 * slot. Loading checks the short name first, then reads and checks the file, and only then
 * allocates and writes the slot. A refusal in the first two steps therefore leaves the old font in
 * place.
 */
#include "pageeditor/user_fonts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/tool_state.h"
#include "devices/storage.h"
#include "model/device_types.h"
#include "project/tool_module.h"

std::string UserFontSlotText(int32_t slot) {
  const UserFontSlot* s = STOR_GetFontSlot(slot);
  char text[81];
  // Bytes 6 and 7 of the image are shown as its pixel size, so at least 8 bytes must be there
  // before they are read.
  if (!s || uint8_t(s->name[0]) <= ' ')
    std::snprintf(text, sizeof text, "User Font #%d (unused)", int(slot + 1));
  else if (s->data && s->size > 7)
    std::snprintf(text, sizeof text, "User Font #%d : \"%s\" , %d * %d pixel", int(slot + 1), s->name,
                  int(s->data[6]), int(s->data[7]));
  else
    std::snprintf(text, sizeof text, "User Font #%d : \"%s\" - FAILED LOADING", int(slot + 1), s->name);
  return text;
}

std::string UserFontMemoryLine() {
  char text[120];
  std::snprintf(text, sizeof text,
                Language == LANGUAGE_GERMAN ? " Font-Speicher: %ld von %ld Byte belegt" : " Font Memory: %ld of %ld bytes used",
                long(STOR_GetFontMemorySize(1)), long(STOR_GetFontMemorySize(0)));
  return text;
}

int UserFont_Replace(int32_t slot, const char* path, std::string* error) {
  if (error) error->clear();
  if (slot < 0 || slot >= STOR_FONT_SLOTS || !path) return 0;
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  char text[64] = "";
  if (!ValidateShortName(name, text)) {
    if (error) *error = text;
    return 0;
  }
  // A file that is no font the display can draw is refused here, before the
  // slot changes, rather than shown later as a slot that failed loading.
  int32_t size = 0;
  const char* why = nullptr;
  uint8_t* image = STOR_ReadFontFile(path, &size, &why);
  if (!image) {
    if (error) *error = why ? why : "it could not be read";
    return -1;
  }
  char slotName[9];
  STOR_FontNameFromPath(path, slotName);
  // A failed allocation skips the write. The image belongs to this function and is freed in either
  // case.
  const int loaded = STOR_AllocFontSlot(slot, size, slotName) && STOR_WriteFontSlot(slot, 0, size, image);
  std::free(image);
  // Marked even when loading failed, since the slot has already been touched by then.
  MarkApplicationModified();
  return loaded ? 1 : 0;
}
