// No wizard or catalog windows yet: the request is kept and answered with
// EventWizardPh.answer (0, cancelled, unless a test sets it).
#include "appeditors/event_wizards.h"

#include "base/common_text.h"

EventWizardCalls EventWizardPh = {};

int EventWizard_Run(int32_t reaction, const char* text, char* result, int size) {
  ++EventWizardPh.runs;
  EventWizardPh.lastKind = reaction;
  StrCopyBounded(EventWizardPh.lastText, text ? text : "", sizeof EventWizardPh.lastText);
  if (EventWizardPh.answer == 1 && result) StrCopyBounded(result, EventWizardPh.answerText, size);
  return EventWizardPh.answer;
}

void GlobalEventCatalog_Execute() { ++EventWizardPh.catalogRuns; }
