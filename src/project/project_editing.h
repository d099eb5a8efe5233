// Operations the editors and the transfer share on the application records:
// memory estimates, variable names and the variable table, page line order
// and header, free page slots, file references, the transfer medium's name and
// the simulator window's view copy of the frame buffer.
#pragma once
#include <cstdint>

#include "transfer/transfer_media.h"  // MediumName

struct EEP_PageDef;
struct Page_Header;
struct EEP_VarDef;
struct EEP_Command;

constexpr int LCD_VIEW_BUFFER_SIZE = 1280000;  // 800 x 800 pixels at 16 bits
void SaveLcdFrameBufferForView();
uint8_t* GetLcdViewBuffer();
void RegisterFileReference(const char* fileName);

int EepStringSize(const char* text);
int EstimatePageMemory(const EEP_PageDef* page);
int EstimateGlobalEventMemory();
int EstimateTextArrayMemory();
int EstimateIconMemory();
int EstimateApplicationMemory();
int GetFreeTargetMemory();
int GetFreeIconMemory(int pages, int textLines, int subtractIcons);

int32_t ScaleRawValue(int32_t value, int32_t divisor, int32_t factor, int32_t offset);
int GetDataTypeRange(int dataType, int64_t* minimum, int64_t* maximum);
int ValueFitsDataType(int32_t value, int dataType);

// errorText (may be null) holds at least 80 characters.
int CheckVariableName(const char* name, int channel, char* errorText);
int FindVariableSlot(const char* name);
EEP_VarDef* FindVariableByObject(uint16_t index, uint8_t subindex);
void SortVariables(char mode);
void DeleteVariablesByChannel(int channelGroups);
struct VarTableStats {
  int32_t InUse;
  int32_t BadNames;
  int32_t Duplicates;
  int32_t CanIdsBus1;
  int32_t CanIdsBus2;
};
void GetVariableStatistics(VarTableStats* stats);

void SortPageLines(int page, int kind);
void NormalisePageHeader(Page_Header* header);
int FindPageSlotAfter(int start);
// Counts the lines a transfer over CAN or YMODEM will send (for its progress).
void GenerateProgramLines(uint32_t portionMask);

// Templates of new display lines.
void InitDisplayLineWithText(EEP_Command* line, const char* text);
void InitNewButtonLine(EEP_Command* line);
int InitNewTableLine(EEP_Command* line, int x, int y);
void InitNewMeterLine(EEP_Command* line, int x, int y, int width, int height);
