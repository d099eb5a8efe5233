// Result codes, data type codes and checks shared by the CANopen stack modules.
#pragma once
#include <cstdint>

using tCopKernel = uint8_t;

enum : tCopKernel {
  kCopSuccessful = 0x00,
  kCopIllegalInstance = 0x01,
  kCopInvalidInstanceParam = 0x02,
  kCopNoFreeInstance = 0x03,
  kCopWrongSignature = 0x04,
  kCopInvalidNodeId = 0x07,
  kCopNoResource = 0x08,
  kCopObdIllegalPart = 0x30,
  kCopObdIndexNotExist = 0x31,
  kCopObdSubindexNotExist = 0x32,
  kCopObdReadViolation = 0x33,
  kCopObdWriteViolation = 0x34,
  kCopObdAccessViolation = 0x35,
  kCopObdUnknownObjectType = 0x36,
  kCopObdVarEntryNotExist = 0x37,
  kCopObdValueToLow = 0x38,
  kCopObdValueToHigh = 0x39,
  kCopObdValueLengthError = 0x3A,
  kCopObdWrongOdBuilderKey = 0x3F,
};

// CiA 301 data type codes.
enum : uint8_t {
  kObdTypBool = 1,
  kObdTypInt8 = 2,
  kObdTypInt16 = 3,
  kObdTypInt32 = 4,
  kObdTypUInt8 = 5,
  kObdTypUInt16 = 6,
  kObdTypUInt32 = 7,
  kObdTypReal32 = 8,
  kObdTypVString = 9,
  kObdTypOString = 10,
  kObdTypDomain = 15,
  kObdTypReal64 = 17,
};

// Soft checks: a message box captioned "Assertion failed:" on the tool, then
// processing goes on. The tool installs the box; without it the text is traced.
extern void (*Cop_SoftCheckHook)(const char* caption, const char* text);
void Cop_SoftCheck(const char* text);

// Programming errors (null arguments of internal calls) end the program.
[[noreturn]] void Cop_AssertFailed(const char* expression, const char* module, int line);
#define COP_ASSERT(module, expr) ((expr) ? (void)0 : Cop_AssertFailed(#expr, module, __LINE__))
