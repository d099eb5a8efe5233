// The display interpreter's SDO and object-dictionary functions ("sdo", "obd"):
// objects of other nodes through the 16 SDO client channels, with a cache of
// the last values, and objects of the terminal's own dictionary.
#pragma once
#include <cstdint>

// The current SDO result and each cache slot.
struct SdoResultRecord {
  uint32_t abortCode;
  uint16_t index;
  uint8_t subindex;
  uint8_t channel;
  uint8_t dataType;
  uint16_t length;
  uint8_t data[132];  // at most 128 used
};

constexpr int CLI_SDO_CACHE_SLOTS = 100;

struct CliSdoState {
  SdoResultRecord current;
  uint8_t resultState;  // of the last interpreter transfer: 4 finished, 5 failed
  SdoResultRecord cache[CLI_SDO_CACHE_SLOTS];  // index 0 = free
  uint32_t lastAbort;   // kept until another nonzero abort code replaces it
  uint16_t lastAbortIndex;
  uint8_t lastAbortSubindex;
  uint16_t timeoutCount;  // consecutive 0x05040000 aborts, at most 0x7FFF
  int32_t errorReports;
  int32_t cantUseReports;
};
extern CliSdoState CliSdo;

// "obd" bookkeeping: the last stack error, the value a script sets as abort code.
struct CliObdState {
  uint8_t copErr;
  int32_t abortValue;
};
extern CliObdState CliObd;

// The interpreter calls them behind the name with flags 0x20 (read) or 0x40
// (assignment); the result is in the interpreter's result register.
int32_t CalcSdo(uint8_t flags);
int32_t CalcObd(uint8_t flags);
// The current result, the cache, the last abort and both report counters cleared.
void CliSdoResetSlots();
// A result record as the interpreter's result: a string, a float or an integer.
int32_t CliSdoReturnValue(const SdoResultRecord* record);
