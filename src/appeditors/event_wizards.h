// The event and reaction wizards and the global event catalog.
#pragma once
#include <cstdint>

// Runs the event wizard (reaction 0) or the reaction wizard (1) on text; on OK
// (modal result 1) the composed text is in result (size bytes).
int EventWizard_Run(int32_t reaction, const char* text, char* result, int size);
// The global event catalog (it may change the global events).
void GlobalEventCatalog_Execute();

// What the wizards and the catalog were asked, and the answer of the wizards.
struct EventWizardCalls {
  int32_t runs;
  int32_t lastKind;
  char lastText[129];
  int32_t answer;      // modal result given back
  char answerText[129];
  int32_t catalogRuns;
};
extern EventWizardCalls EventWizardPh;
