// The script source as the editor shows and writes it, without a window: the
// token classes of a line (one classifier pass), their colours, the coloured
// source as RTF, the XHTML page, the plain text file and its import, and the
// small rules of the editor (tab stops, wheel lines, the word under a click,
// the declaration search). Source text is Windows-1252 bytes.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "toolbase/rtf_buf.h"

// Calls fn(line, start, length) for each line of text (cut at CR LF or LF; a
// last line without its end counts, an empty text has no lines).
void ScriptEd_ForEachLine(const char* text, int32_t size,
                          const std::function<void(int32_t line, const char* start, int32_t length)>& fn);

// One token of a line: its characters [start, start + length) and class flags
// (Script_ClassifyToken; 2 where the classifier sees no token).
struct ScriptTokenRun {
  int32_t start;
  int32_t length;
  int32_t cls;
  int32_t definitionLine;  // -1 none
};
// The tokens of line n (text without its line end). keepBlanks keeps leading
// blanks in a token and asks for the definition lines (the XHTML export).
void ScriptEd_ClassifyLine(int32_t n, const char* text, int32_t length, bool keepBlanks,
                           std::vector<ScriptTokenRun>* runs);

// Foreground of a token class: RTF colour index (1..16) and bold.
struct ScriptTokenStyle {
  int32_t colour;
  int32_t bold;
};
ScriptTokenStyle ScriptEd_TokenStyle(int32_t cls);
// RGB of the RTF standard colour index 1..16 (0x00RRGGBB); black otherwise.
uint32_t ScriptEd_StandardColour(int32_t index);
// Background colour index of line n for a token of class cls: 7 (yellow) for an
// include block whose file is missing, 16 (silver) for other include lines, else 0.
int32_t ScriptEd_LineHighlight(int32_t n, int32_t cls);
// The background and foreground control words of a class change.
void ScriptEd_EmitLineBackground(RtfBuf* buf, int32_t n, int32_t cls);
// One source character into RTF: '{', '}' and '\\' escaped, bytes above 0x7F as \'hh.
void ScriptEd_AppendRtfChar(RtfBuf* buf, char c);
// The coloured source as an RTF document (lines whole).
std::string ScriptEd_RenderHighlightedSource(const char* source, const char* fontName, int32_t pointSize);

// The source lines as a text file: one line each, ended by CR LF. 1 when written.
int ScriptEd_ExportText(const char* path, const char* source, int32_t size);
// An RTF text as a file. 1 when written.
int ScriptEd_WriteFile(const char* path, const std::string& bytes);
// Reads a whole text file for the import. 0 ok, -1 not readable, -2 too large
// for the script source (nothing is read then).
int ScriptEd_ReadImportFile(const char* path, std::string* bytes);
// The text the editor's lines make in the application's script source (lines
// joined by CR LF); 1 when it fits (below 0x3FFFF characters).
int ScriptEd_SourceFits(int32_t size);

// ---- XHTML export ----
struct HtmlOut {
  char* buffer;
  int32_t capacity;
  int32_t length;
  int32_t mode;         // bit 0 coloured, bit 1 help links and line anchors
  int32_t linkOpen;
  char emClass;         // 0 none
  char helpBase[256];
  char anchor[256];
  int32_t definitionLine;
  void* file;           // BufferedFile*, null: the text stays in sink
  std::string* sink;
};
void HtmlOut_Init(HtmlOut* out, char* buffer, int32_t capacity, int32_t mode, int32_t language);
void HtmlOut_Flush(HtmlOut* out);
void HtmlOut_PutChar(HtmlOut* out, char c);
void HtmlOut_Append(HtmlOut* out, const char* text);
// '&', '<', '>' and '"' as entities, bytes above 0x7F as numeric references.
void HtmlOut_AppendEscapedChar(HtmlOut* out, char c);
void HtmlOut_Printf(HtmlOut* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void HtmlOut_OpenLink(HtmlOut* out, int32_t type, const char* address, int32_t addressLength, const char* anchor);
void HtmlOut_CloseLink(HtmlOut* out);
void HtmlOut_CloseEm(HtmlOut* out);
void HtmlOut_SetTokenClass(HtmlOut* out, int32_t cls);
void HtmlOut_WriteHeader(HtmlOut* out);
void HtmlOut_WriteFooter(HtmlOut* out);
// The page of source in mode 0..3 into the file; 0 when it cannot be created.
int ScriptEd_ExportHtml(const char* path, const char* source, int32_t mode);
// The same page as a text (tests, the bench).
std::string ScriptEd_HtmlPage(const char* source, int32_t mode);

// ---- editor rules ----
// The tab width setting clamped to 3..8.
int32_t ScriptEd_TabWidth(int32_t setting);
// Tab at column c: the new column and the blanks to insert (0 when the caret
// only moves: Shift back to the previous stop, overwrite mode like Borland).
struct TabMove {
  int32_t column;
  int32_t blanks;
};
TabMove ScriptEd_TabMove(int32_t column, int32_t width, bool shift, bool overwriteLikeBorland);
// Lines a wheel turn scrolls (positive: down): -(delta / 40).
int32_t ScriptEd_WheelLines(int32_t delta);
// The word under column of line (letters, digits, '_', '.' from the third
// character on, and a type suffix); empty behind the line end.
std::string ScriptEd_WordAt(const std::string& line, int32_t column);
// The line (from 0) of lineAt(0..count-1) that declares name (see script_ed_frame.h).
int32_t ScriptEd_FindDeclarationIn(int32_t count, const std::function<std::string(int32_t)>& lineAt,
                                   const char* name, const char* keyword);
