// The one reset of the terminal for tests, the fixture that runs it before
// each case, and the helper that compiles and runs a script text on the
// terminal's script host.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "model/appl_data.h"

// The script host back to an empty runtime: no code, no symbols, no line
// table, no errors, a context that has not run.
void TestScript_Reset();
// Compiles source into the script host as it is (call TestScript_Reset first
// for an empty one); 0 or the compiler's error code. The source must outlive
// the run. After a clean compile the main flow may run (its go flag is set).
int TestScript_Compile(const char* source);
int TestScript_Compile(const std::string& source);
// The compiler's error text and line, for a failure message.
std::string TestScript_CompileError();
// Runs slices of 500 instructions until one fails, the main flow ends, an
// error is set or a stop is asked for: the failing slice's result, else 0;
// -1 when maxSlices ran without any of these.
int TestScript_Run(int maxSlices);
// A loop of 300 rounds compiled (its body "s = s + i % 7" on line 2) and run on the
// debugger path for a slice of 200 instructions and one of 40: its lines passed quietly.
void TestScript_RunLoopQuietly();
// Global variables of the compiled script; missing when there is none.
int32_t TestScript_Int(const char* name, int32_t missing = 0);
double TestScript_Real(const char* name, double missing = 0.0);
std::string TestScript_Text(const char* name);

// Every module of the running terminal back to its start: the test clock
// (manual, restarted), message log and queue, tool state and settings, the
// terminal's constants and application tables, display and page engine, the
// interpreter, messages, keys, system services, analogue inputs, the script
// host and the runtime's main loop, tick and event state.
void TestTerminal_Reset();

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override { TestTerminal_Reset(); }
  void TearDown() override;

  // No script: an empty runtime and context.
  static void ResetScript() { TestScript_Reset(); }
  // A compiled script whose main flow may run (the start request of run mode
  // 1), with the debugger's path of the run slice.
  static void CompileScript(const char* source = "x = 0\n");
  // A global integer of the compiled script.
  static int32_t ScriptInt(const char* name);
  // A used page slot; the working page becomes it.
  static EEP_PageDef& MakePage(int slot, const char* name);
  static void EnterPage(int slot);
  static void SetEvent(EEP_Command& c, const char* condition, const char* reaction);
  // Runs n 10 ms system ticks.
  static void Ticks(int n);
};
