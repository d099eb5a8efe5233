// Tool module: the simulator lock, the application-modified mark, value texts
// and the target firmware's feature answers.
#pragma once
#include <cstdint>
#include <mutex>

#include "model/device_types.h"  // FirmwareSupports, GetMaxVarExprLength

// Creates the simulator lock when missing and resets the module state.
void ToolModule_Init();
// Deletes the lock, closes script files and directories, frees the user-font slots.
void ToolModule_Exit();

// The simulator lock: held around each simulator step and each transfer step; null
// before ToolModule_Init and after ToolModule_Exit. The main timer uses try_lock.
std::recursive_mutex* GetSimulatorLock();

// Set by every edit, cleared by a clear of the application and by a successful save.
extern int32_t ApplicationModified;
void MarkApplicationModified();

// Module state reset by ToolModule_Init.
extern char ToolAppFileName[512];
// The application that was current before the first system.exec of a script.
extern char ToolAppFileBeforeExec[512];
extern char LastFirmwareFileName[256];

int32_t ParseIntOrDefault(const char* text, int32_t defaultValue);
double ParseFloatOrDefault(const char* text, double defaultValue);
const char* ZoomToText(int zoom);
int TextToZoom(const char* text);
const char* CanIdToText(int decimal, uint32_t id);
const char* IntValueToTextByType(int32_t value, int dataType);
const char* FloatValueToTextByType(int dataType, double value);
