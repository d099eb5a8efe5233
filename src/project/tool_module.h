// Tool module: the simulator lock, the application-modified mark, value texts
// and the target firmware's feature answers.
#pragma once
#include <cstdint>
#include <mutex>

#include "model/appl_file_state.h"  // ApplicationModified, ToolAppFileName
#include "model/device_types.h"  // FirmwareSupports, GetMaxVarExprLength

// Creates the simulator lock when missing and resets the module state.
void ToolModule_Init();
// Deletes the lock, closes script files and directories, frees the user-font slots.
void ToolModule_Exit();

// The simulator lock: held around each simulator step and each transfer step; null
// before ToolModule_Init and after ToolModule_Exit. The main timer uses try_lock.
std::recursive_mutex* GetSimulatorLock();

// Module state reset by ToolModule_Init (also ToolAppFileName and
// ToolAppFileBeforeExec of model/appl_file_state.h).
extern char LastFirmwareFileName[256];

int32_t ParseIntOrDefault(const char* text, int32_t defaultValue);
double ParseFloatOrDefault(const char* text, double defaultValue);
const char* ZoomToText(int zoom);
int TextToZoom(const char* text);
const char* CanIdToText(int decimal, uint32_t id);
const char* IntValueToTextByType(int32_t value, int dataType);
const char* FloatValueToTextByType(int dataType, double value);
