// Tool module: the simulator lock, the application-modified mark, value texts
// and the target firmware's feature answers.
#pragma once
#include <cstdint>

#include "base/simulator_lock.h"  // GetSimulatorLock
#include "model/appl_file_state.h"  // ApplicationModified, ToolAppFileName
#include "model/device_types.h"  // FirmwareSupports, GetMaxVarExprLength
#include "transfer/firmware.h"  // LastFirmwareFileName

// Creates the simulator lock when missing (base/simulator_lock.h) and resets
// the module state.
void ToolModule_Init();
// Deletes the lock, closes script files and directories, frees the user-font slots.
void ToolModule_Exit();

// ToolModule_Init also resets ToolAppFileName and ToolAppFileBeforeExec of
// model/appl_file_state.h and LastFirmwareFileName of transfer/firmware.h.

int32_t ParseIntOrDefault(const char* text, int32_t defaultValue);
double ParseFloatOrDefault(const char* text, double defaultValue);
const char* ZoomToText(int zoom);
int TextToZoom(const char* text);
const char* CanIdToText(int decimal, uint32_t id);
const char* IntValueToTextByType(int32_t value, int dataType);
const char* FloatValueToTextByType(int dataType, double value);
