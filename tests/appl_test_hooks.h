// Test helpers that fill the real application tables.
#pragma once

// No variables, no pages.
void TestAppl_Clear();
// The terminal's script source (null: none).
void TestAppl_SetScriptSource(const char* source);
void TestAppl_DefineVariable(const char* name, int number);
void TestAppl_DefinePage(const char* name, int slot, int group, int subGroup);
