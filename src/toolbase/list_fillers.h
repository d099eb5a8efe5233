// The shared fillers of combo boxes and list boxes: variables, pages, fonts,
// languages, external files and plain text lists. While they fill a control they
// raise UiUpdateCounter so that its change handlers do nothing.
#pragma once
#include <cstdint>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QSpinBox;
struct FileReference;
struct IconRefList;

void FillLanguageComboForFile(QComboBox* combo, const char* fileName, int32_t currentLanguage);
// The icons of the icon memory; selects the last one whose name begins text.
void FillIconNameCombo(QComboBox* combo, const char* text);
void FillIconNameList(QListWidget* list, const char* text);
// One case row (0..7) of a multi-icon element's property panel.
void ShowIconCaseRow(const IconRefList* cases, int32_t caseIndex, QCheckBox* check, QLineEdit* edit);
void FillExternalFileList(QListWidget* list, const FileReference* table);
void FillVariableCombo(QComboBox* combo, const char* text);
// Flag bit 0 adds the DAQ channels that have a source, bit 1 the script's global arrays.
void FillVariableList(QListWidget* list, const char* text, int32_t flags);
// Script symbols of one kind (without bit 0x80000) that have no owner.
void FillScriptSymbolCombo(QComboBox* combo, const char* text, uint32_t kind);
void FillScriptProcedureList(QListWidget* list, const char* text);
// The compiled script's global constants; the one equal to text is selected.
void FillScriptConstantList(QListWidget* list, const char* text);
void FillFontCombo(QComboBox* combo, int32_t currentFont);
// The selected entry's font number into *fontNumber (when given); 0 when nothing
// is selected or the text is unknown.
int32_t FontComboToNumber(const QComboBox* combo, int32_t* fontNumber);
void FillListFromStrings(QListWidget* list, const char* const* texts, const char* text);
int32_t FindListItem(const QListWidget* list, const char* text);
int32_t SelectListItem(QListWidget* list, const char* text);
void FillDisplayPageList(QListWidget* list, const char* text);
// Parses the field's text as a colour and paints the field with it.
void PaintColourEdit(QLineEdit* edit);
// Shows colour in the field (a standard colour as its palette index) and in the
// up-down control (may be null): -1 default, -2 transparent; a value outside its
// range disables it.
void SetColourEditValue(uint32_t colour, QLineEdit* edit, QSpinBox* upDown);
