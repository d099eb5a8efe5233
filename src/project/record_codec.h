// The two-letter record codec: every line of an application or gallery file is a
// record letter (sometimes with a number) and items key=value separated by ",".
// Writers append to one output cursor; readers work at the interpreter's scan
// cursor and evaluate values as file values (no outside effects).
#pragma once
#include <cstdint>

#include "model/appl_data.h"

struct IconHeader;

constexpr int REC_MAX_LINE = 3200;

// Two-letter key as a 16-bit value, first character in the high byte.
constexpr uint16_t REC_Key(const char* k) { return uint16_t((uint8_t(k[0]) << 8) | uint8_t(k[1])); }

// ---- output ----
// Points the output cursor at line (size bytes); the line is emptied.
void REC_SetOutput(char* line, int size);
// Appends plain text at the output cursor (bounded by the line's size).
void REC_Append(const char* text);
// The output cursor, so that a writer can be used for another line and the
// cursor put back afterwards.
struct RecOutputState {
  char *start, *cursor, *end;
};
RecOutputState REC_GetOutput();
void REC_RestoreOutput(const RecOutputState& state);
void REC_Appendf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void REC_WriteInt(const char* key, int32_t value);
void REC_WriteLong(const char* key, int32_t value);
void REC_WriteFloat(const char* key, float value);
void REC_WriteString(const char* key, const char* text, int maxLength);
void REC_WriteColour(const char* key, uint32_t colour);
void REC_EndRecord();
int REC_BytesToHexLine(const uint8_t* bytes, int count, char* output, int outputSize);
void REC_WriteIconPixelLine(const IconHeader* icon, int row, int outputSize);

// ---- input ----
// The whole line the importer is reading, which a reader's warning quotes
// (null: the warning quotes the items the reader was given).
void REC_SetWarningLine(const char* line);
uint16_t REC_ReadKey();
int REC_ReadHexBytes(uint8_t* buffer, int maximum);

// ---- record kinds (readers return 1 when the item list ended normally) ----
int REC_ReadCanopenConfig(CanopenCfg* cfg);
void REC_WriteCanopenConfig(const CanopenCfg* cfg);
int REC_ReadSdoChannel(EEP_SdoChnl* channel);
void REC_WriteSdoChannel(const EEP_SdoChnl* channel);
int REC_ReadPdoChannel(EEP_PdoChnl* channel);
void REC_WritePdoChannel(const EEP_PdoChnl* channel);
// Record number of SDO channel k: k below 5, else 100 + k (numbers 5..15 of older
// files meant SDO channels for the writer but were not read back).
int REC_SdoChannelRecordNumber(int k);
// 1 when every key of the record at the cursor is an SDO channel key ("sc", "cs",
// "sn"), 0 when another key is present (a PDO channel record). The cursor stays.
int REC_IsSdoChannelRecord();
int REC_ReadMessageString(TextLine* line);
void REC_WriteMessageString(const TextLine* line);
// Refuses a page number outside 0..255 (returns 0, header untouched).
int REC_ReadPageHeader(Page_Header* header, int pageNumber);
void REC_WritePageHeader(const Page_Header* header);
void REC_InitDisplayLine(EEP_Command* line);
int REC_ReadDisplayLine(EEP_Command* line);
void REC_WriteDisplayLine(const EEP_Command* line);
int REC_ReadCommandLine(EEP_Command* line);
void REC_WriteCommandLine(const EEP_Command* line);
void REC_InitEventDef(EEP_Command* line);
int REC_ReadEventDef(EEP_Command* line);
void REC_WriteEventDef(const EEP_Command* line);
// The record of a page's line by its kind (1 display line, 2 command line, 3
// event) into out (size bytes); another kind leaves out empty.
void REC_WritePageLine(const EEP_Command* line, char* out, int size);
int REC_ReadIconHeader(IconHeader* icon);
void REC_WriteIconHeader(const IconHeader* icon);
int REC_ReadIconPixelLine(IconHeader* icon, int row);
// Reads a variable record at the cursor. The warning about a broken record quotes
// wholeLine (the line with its record letter) when given, else the items.
int ImportParser(EEP_VarDef* var, const char* wholeLine = nullptr);
void WriteVariableDecl(const EEP_VarDef* var);
