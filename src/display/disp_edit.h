// Line selection and value editing on the current page (a page works as a
// menu), the virtual keyboard for a line's value, and the interpreters' access
// to display lines, page names and display variables.
#pragma once
#include <cstdint>

#include "devices/gui.h"

struct GuiWindow;
struct ScriptValue;

// Control events delivered to the script's OnControlEvent handler.
constexpr int EV_BEGIN_EDIT = 0x2013;
constexpr int EV_END_EDIT = 0x2014;

// The text being edited (at most 127 characters); cleared when another line is selected.
extern char DISP_EditBuffer[130];
// Limits of the edited value (display.EditValueMin, display.EditValueMax).
extern double DISP_EditValueMin, DISP_EditValueMax;

// Selection: the select mode (0 off, 1 navigating, 2 editing), the selected
// line and the edit position live in the page state (DISP_Page).
int DISP_IsLineSelectable(int line);
int DISP_SelectLine(int line);
int DISP_FindSelectableLine(int direction);
int DISP_SetSelectMode(int mode);

// Editing the selected line.
int DISP_BeginLineEdit(int line);
void DISP_CloseEditKeyboard();
int DISP_GetEditLength();
int DISP_EditCursorLeft();
int DISP_EditCursorRight();
int DISP_EditDeleteChar();
// delta not 0 steps the value or character under the cursor; delta 0 enters key.
// 1 when the value changed or the key was handled, 0 when the line cannot be edited.
int DISP_EditKey(int delta, int key);
int DISP_EditCommitValue();
int DISP_SetVarFromText(const char* text, int variable);
// Completion callback of the virtual keyboard; always -1 (default handling goes on).
int32_t DISP_EditKeyboardCallback(GuiWindow* window, uint32_t message, GuiParam param1, GuiParam param2);
// The keyboard title from a line's display text: value places dropped, "\v" the fallback.
void DISP_BuildEditTitle(const char* text, int encoding, const char* fallback, int size, char* title);
void DISP_SendBeginEdit(int line);
void DISP_SendEndEdit(int line);
// The line the keyboard edits, -1 when it is closed.
int DISP_KeyboardLine();

// The display interpreter's "disp" object: one component of a display line at
// the scan cursor (flag 0x40 assigns).
int32_t DISP_ScriptLineAccess(uint8_t flags);
// Script access: 0 or an interpreter error code.
int DISP_GetPageName(int page, const char* component, ScriptValue* result);
int DISP_SetVariableByName(const char* name, const char* component, const ScriptValue* value);
int DISP_VariableComponent(const char* name, const char* component, ScriptValue* result);

// Edit buffer, limits and keyboard line back to their start state.
void DISP_ResetEditState();
