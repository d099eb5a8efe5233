// The EDS/DCF creator's run without its window: the template of the terminal
// family, the application's PDO and SDO channels, the node id and the names of
// connected display variables go into the object list, which is written as a
// DCF or an EDS (by the output name). Messages go to the installed sink.
#pragma once
#include <cstdint>
#include <string>

#include "canopen/eds_dcf.h"

struct EdsConvertInput {
  const char* outputPath;
  int32_t nodeId;
  const char* templateFolder;
  EdsDevCommissioning devComm;  // write flag and values from the window; nodeId is set from the run
};

struct EdsConvertOutput {
  std::string fileInfo, deviceInfo, aliases, browser;  // the information memos
  int32_t errors = 0;
  int32_t mapped = 0;
};

// The whole run (the window shows the output); 1 when it finished without error.
int EdsCreator_Convert(const EdsConvertInput& input, EdsConvertOutput* output);

// Message output: a line to the sink while one is installed (null: off).
using EdsMessageSink = void (*)(const char* line);
EdsMessageSink EdsCreator_SetMessageSink(EdsMessageSink sink);
void EdsMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The OD browser memo of a document.
std::string EdsCreator_BrowserText(EdsDocument* doc);
