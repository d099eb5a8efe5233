// The text-menu engine on the LCD's text rows, and the terminal's error list.
#pragma once
#include <cstdint>

struct SysMessage;

void MENU_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int MENU_HandlePointer(const SysMessage* message);
void MENU_EndEdit();
// Redraw request of the text-menu engine.
extern int32_t MENU_RedrawRequest;

// Error list of the terminal; 1 when the text was taken.
void ErrList_Clear();
int32_t ErrList_Add(const char* text);
