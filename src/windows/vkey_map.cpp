/*
 * Translates Qt key codes to PC virtual-key numbers. Digits, letters and function keys are
 * computed from their ranges, the others are looked up in kKeys, and a key found in neither gives
 * 0. The keypad flag matters only for digits and for table rows that have a keypad number of their
 * own.
 */
#include "windows/vkey_map.h"

#include <Qt>

namespace {
struct KeyMapEntry {
  int qt;
  uint8_t vkey;
  uint8_t keypadVkey;  // 0: the same as vkey
};

// Shifted symbols map to the key that carries them on a US layout, so that a
// key's press and release give the same number whatever Shift does meanwhile.
constexpr KeyMapEntry kKeys[] = {
    {Qt::Key_Backspace, 8, 0},    {Qt::Key_Tab, 9, 0},         {Qt::Key_Backtab, 9, 0},
    {Qt::Key_Clear, 12, 0},       {Qt::Key_Return, 13, 0},     {Qt::Key_Enter, 13, 0},
    {Qt::Key_Shift, 16, 0},       {Qt::Key_Control, 17, 0},    {Qt::Key_Alt, 18, 0},
    {Qt::Key_Pause, 19, 0},       {Qt::Key_CapsLock, 20, 0},   {Qt::Key_Escape, 27, 0},
    {Qt::Key_Space, 32, 0},       {Qt::Key_PageUp, 33, 0},     {Qt::Key_PageDown, 34, 0},
    {Qt::Key_End, 35, 0},         {Qt::Key_Home, 36, 0},       {Qt::Key_Left, 37, 0},
    {Qt::Key_Up, 38, 0},          {Qt::Key_Right, 39, 0},      {Qt::Key_Down, 40, 0},
    {Qt::Key_Print, 44, 0},       {Qt::Key_Insert, 45, 0},     {Qt::Key_Delete, 46, 110},
    {Qt::Key_Help, 47, 0},        {Qt::Key_Meta, 91, 0},       {Qt::Key_Menu, 93, 0},
    {Qt::Key_Asterisk, 56, 106},  {Qt::Key_Plus, 187, 107},    {Qt::Key_Minus, 189, 109},
    {Qt::Key_Period, 190, 110},   {Qt::Key_Comma, 188, 110},   {Qt::Key_Slash, 191, 111},
    {Qt::Key_Equal, 187, 0},      {Qt::Key_Semicolon, 186, 0}, {Qt::Key_Colon, 186, 0},
    {Qt::Key_Question, 191, 0},   {Qt::Key_Less, 188, 0},      {Qt::Key_Greater, 190, 0},
    {Qt::Key_Underscore, 189, 0}, {Qt::Key_QuoteLeft, 192, 0}, {Qt::Key_AsciiTilde, 192, 0},
    {Qt::Key_BracketLeft, 219, 0}, {Qt::Key_BraceLeft, 219, 0}, {Qt::Key_Backslash, 220, 0},
    {Qt::Key_Bar, 220, 0},        {Qt::Key_BracketRight, 221, 0}, {Qt::Key_BraceRight, 221, 0},
    {Qt::Key_Apostrophe, 222, 0}, {Qt::Key_QuoteDbl, 222, 0},  {Qt::Key_NumLock, 144, 0},
    {Qt::Key_ScrollLock, 145, 0}, {Qt::Key_Exclam, '1', 0},    {Qt::Key_At, '2', 0},
    {Qt::Key_NumberSign, '3', 0}, {Qt::Key_Dollar, '4', 0},    {Qt::Key_Percent, '5', 0},
    {Qt::Key_AsciiCircum, '6', 0}, {Qt::Key_Ampersand, '7', 0}, {Qt::Key_ParenLeft, '9', 0},
    {Qt::Key_ParenRight, '0', 0},
};
}  // namespace

int QtKeyToVirtualKey(int qtKey, bool keypad) {
  // Qt numbers these keys 48..57 like ASCII, which are also the virtual keys of the main row. The
  // keypad's digits start at 96, so its 5 gives 96 + 5 = 101.
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return keypad ? 96 + (qtKey - Qt::Key_0) : qtKey;
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return qtKey;  // 'A'..'Z'
  // F1 gives 112 and F24 gives 112 + 23 = 135; Qt's codes above F24 have no row in the table and
  // end as 0.
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return 112 + (qtKey - Qt::Key_F1);
  // Plus gives 187, or 107 from the keypad; Enter has no keypad number and gives 13 either way.
  // Delete, Period and Comma all give 110 from the keypad.
  for (const KeyMapEntry& e : kKeys)
    if (e.qt == qtKey) return keypad && e.keypadVkey ? e.keypadVkey : e.vkey;
  return 0;
}
