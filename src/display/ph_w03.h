// Placeholder: what the display interpreter needs of the display engine's line
// selection, boxes, keys and diagrams until their modules exist: the component
// functions and the state the built-ins read.
#pragma once
#include <cstdint>

int32_t DISP_ScriptLineAccess(uint8_t flags);
int32_t DIA_ScriptAccess(uint8_t flags);
int32_t DISP_PopupComponent(uint8_t flags);
int32_t DISP_VirtualKeyboardComponent(uint8_t flags);

struct DisplayPhState {
  uint8_t ButtonGroup;        // bk, bs
  uint8_t Contrast;
  uint8_t EditState;          // cs
  int32_t SelectedLine;       // mi
  int32_t SelectMode;         // mm
  // key polling
  uint16_t KeyPressCount[16], KeyReleaseCount[16];
  uint8_t KeyDown[16];
  int32_t LastKeyCode;
  uint8_t SecondKeyByte;
};
extern DisplayPhState DisplayPh;
