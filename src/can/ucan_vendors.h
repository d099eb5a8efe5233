// The vendor back-ends of the CAN layer (codes 2, 4..8): each loads its
// adapter library at run time by plain name and fills a UcanDriver. What the
// layer needs beyond that table is declared here.
#pragma once
#include <cstdint>

#include "can/ucan_driver.h"

// The back-end built into the tool for an interface code, or null.
const UcanDriver* UCAN_BuiltinDriver(int interfaceCode);
// Whether the built-in back-end of the code takes calls without a loaded
// library (its wrappers then answer with the not-available code).
bool UCAN_BuiltinCallsWithoutLibrary(int interfaceCode);
// Why a vendor library did not load, for the status text: the entry point it
// lacks, else the loader's own text (DynLib_LastError).
void UCAN_LoadFailure(const char* libName, const char* missingEntry, char* err, int size);

// PEAK (codes 4, 5, 6).
const char* PEAK_ErrorText(uint32_t code);
uint16_t PEAK_BtrOfRate(int kbitrate);  // 0 when the rate has no word
int PEAK_RateOfBtr(uint16_t word);      // 0 for an unknown word
int PEAK_StatusBits(uint32_t code);     // mapped to the layer's status bits
void PEAK_Api2Disconnect();
const char* PEAK_NetNameInUse();
uint32_t PEAK_LastConnectAnswer();
void PEAK_ResetModule();

// NTCAN (code 2).
const char* NTCAN_ErrorText(int32_t code);
void NTCAN_CloseHandle();
void NTCAN_ResetModule();

// Kvaser (code 7).
const char* KVASER_ErrorText(int32_t code);
void KVASER_ResetModule();

// Vector (code 8).
const char* VECTOR_ErrorText(uint16_t status);
int VECTOR_ShowHwConfig(int wait);
void VECTOR_ResetModule();
