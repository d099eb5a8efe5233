// Placeholder: what the display interpreter needs of the display engine until
// its own modules exist: the component functions and the state the built-ins read.
#pragma once
#include <cstdint>

int32_t DISP_ScriptLineAccess(uint8_t flags);
int32_t DIA_ScriptAccess(uint8_t flags);
int32_t DISP_PopupComponent(uint8_t flags);
int32_t DISP_VirtualKeyboardComponent(uint8_t flags);

struct DisplayPhState {
  int32_t Width, Height;
  uint8_t ButtonGroup;        // bk, bs
  int32_t CurrentLine;        // clnr
  uint8_t Contrast;
  uint8_t EditState;          // cs
  int32_t SelectedLine;       // mi
  int32_t SelectMode;         // mm
  int32_t Night;
  int32_t PageEnter;          // pe
  int32_t SwitchRequested;    // pq
  int32_t RequestedPage;      // -1 when none
  int32_t RedrawRequested;    // pr
  int32_t PageCount;          // pcnt
  int32_t CurrentPage;
  int32_t UpdateCounter;      // puc
  uint32_t PageStopwatchMs;
  int32_t PageScanSetting;
  int32_t PageScanTimer;
  int32_t LineValueInt;       // v
  double LineValueDouble;
  int32_t LineValueIsFloat;
  // key polling
  uint16_t KeyPressCount[16], KeyReleaseCount[16];
  uint8_t KeyDown[16];
  int32_t LastKeyCode;
  uint8_t SecondKeyByte;
};
extern DisplayPhState DisplayPh;
