// Page gallery files: one display page with a short description per file, the
// reader that also takes the header and the pages of an application file, and the
// helpers that fit a gallery page to the target display.
#pragma once
#include <cstdint>

#include "model/appl_data.h"

// Password, hint and scramble key found in a file's header, the count of
// application records (IsProgramRecordLine) and the error of a failed open.
struct GalleryHeaderRecord {
  char password[41];
  char hint[41];
  int32_t key;
  int32_t records;
  int32_t error;
};

struct PageInfo {
  int32_t flags;  // bit 0: links to other pages become neutral menu links when saving
  char descr[5][81];
};

// Number of page records read; -1 when the file cannot be opened (its error in
// header->error), -2 for a binary file. wantedPage < 0 reads only the header.
int LoadPageFromFile(const char* path, int wantedPage, DisplayPage* target, GalleryHeaderRecord* header, PageInfo* info);
void ParseGalleryFileLine(char* line, int length, DisplayPage* page, GalleryHeaderRecord* header, int* eventSlot,
                          int* lineSlot, int* pageCounter);
int ParsePageInfoLine(PageInfo* info, const char* line);
int WritePageGalleryFile(const char* path, const EEP_PageDef* page, const PageInfo* info);
int IsStandardGalleryName(const char* name);
// folder holds 512 bytes.
void SelectGalleryForDisplay(char* folder);
int PageNeedsRescale(int newWidth, int newHeight, const EEP_PageDef* page);
int RescalePage(int newWidth, int newHeight, EEP_PageDef* page);
int GetFontCellSize(int font, int any, int* width, int* height);
int FindButtonEscape(const char* text, int* offset);
void InitDefaultDisplayLine(EEP_Command* line);
// Uses the seven harmonised colours of the settings file (HarmonizedColourSet).
void HarmonizePageColours(EEP_PageDef* page);
// Draws page into the simulated LCD without showing it; nothing with an outside
// effect runs.
void RenderPageIntoLcd(const DisplayPage* page);
