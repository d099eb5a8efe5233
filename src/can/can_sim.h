// The CAN message generator: a table of signals whose values come from
// expressions of the display interpreter, packed into CAN messages by their
// layout columns and sent on their transmit cycle into the simulation and,
// when asked, on the real bus. The window reaches this through the functions
// below; the engine reaches the window only through the two hooks.
#pragma once
#include <cstdint>

#include "can/ucan.h"

constexpr int CANSIM_MAX_SIGNALS = 256;
constexpr int CANSIM_MAX_MESSAGES = 64;
constexpr int CANSIM_EXPRESSION = 84;  // 83 characters and the zero

struct CanSimSignal {
  char name[40];
  double value;
  char expression[CANSIM_EXPRESSION];
  int32_t txCycleMs;   // 0: never sent
  uint32_t messageId;  // identifier word: bit 29 29-bit frame, bits 30..31 bus
  int32_t lsbPos;      // bit number of the least significant bit (byte * 8 + bit)
  int32_t numBits;     // 1..64
  char byteOrder;      // 'I' Intel, 'M' Motorola
  char dataType;       // 'U' unsigned, 'S' signed
  double factor, offset;
  double minValue, maxValue;  // no limit while min >= max
};

struct CanSimMessageSlot {
  CanMessage msg;
  int32_t cycleMs;
  uint64_t lastMicros;
  int used, sent;
};

struct CanSimState {
  int count;
  CanSimSignal signal[CANSIM_MAX_SIGNALS];
  CanSimMessageSlot slot[CANSIM_MAX_MESSAGES];
  int running;
  char fileName[512];
  int tableUpdate;
  int initialised;
};
extern CanSimState CanSim;

// Clears the signals and loads "CANsimulatorConfig.csv" (beside the settings file).
void CanSim_Init();
// Shows the generator's window (created on first use); 1 when shown.
int CanSim_ShowWindow();
// Closes the generator's window when it exists.
void CanSim_CloseWindow();
extern int (*CanSim_ShowWindowHook)();
extern void (*CanSim_CloseWindowHook)();

// The path of the definitions file at start: beside the settings file.
void CanSim_DefaultFilePath(char* out, int size);

// "Run": 1 and running, or 0 when no CAN interface is usable (a box says why
// and offers the selection). "Stop" clears the running flag.
int CanSim_Run();
void CanSim_Stop();

// Evaluates the expressions (skipping one signal, -1 none); 1 when a value changed.
int CanSim_Evaluate(int skip);
// Packs the signals into the message slots and hands on the due ones: into the
// simulation (counted and traced as simulated received frames) and/or on the
// real bus. The number of messages handled.
int CanSim_SendStep(int simulate, int transmit);
// The raw bits of a signal's value by factor, offset and limits.
uint64_t CanSim_RawValue(const CanSimSignal& s);
// Places a signal's raw bits into a payload by its position and byte order.
void CanSim_PlaceSignal(uint8_t payload[8], const CanSimSignal& s, uint64_t raw);
void CanSim_ClearMessages();

// A new signal with default columns; its index, or -1 when the table is full.
int CanSim_AddSignal(const char* name, const char* expression);
void CanSim_RemoveSignal(int index);
void CanSim_RemoveAll();
// Signals made from display variables (name and, as expression, the variable's name).
int CanSim_CopyVariable(const char* name);
int CanSim_CopyAllVariables();
// Sets the transmit cycle of every signal.
void CanSim_SetAllCycles(int32_t ms);

// One signal per line, the 13 columns of the table from "Name" to "MaxValue",
// comma-separated with RFC 4180 quoting.
int CanSim_Load(const char* fileName);
int CanSim_Save(const char* fileName);
// One signal's line and back (used by Load and Save).
void CanSim_FormatLine(const CanSimSignal& s, char* out, int size);
int CanSim_ParseLine(const char* line, CanSimSignal* s);

void CanSim_ResetModule();
