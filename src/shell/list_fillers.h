// The shared fillers of combo boxes and list boxes: variables, pages, fonts,
// languages, external files and plain text lists. While they fill a control they
// raise UiUpdateCount so that its change handlers do nothing.
#pragma once
#include <cstdint>

class QComboBox;
class QLineEdit;
class QListWidget;
struct FileReference;

void FillLanguageComboForFile(QComboBox* combo, const char* fileName, int32_t currentLanguage);
void FillExternalFileList(QListWidget* list, const FileReference* table);
void FillVariableCombo(QComboBox* combo, const char* text);
void FillVariableList(QListWidget* list, const char* text, int32_t flags);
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
