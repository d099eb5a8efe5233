/*
 * Derives the variable count and the starting values from the definition table and manages the
 * text slots. A recount rebuilds the name index only when the count has changed. Slots are found
 * by variable number, and -1 marks a free one.
 */
#include "model/display_var_state.h"

#include "base/common_text.h"
#include "model/appl_data.h"

int32_t DaqChannelSource[DAQ_CHANNELS];
int32_t DaqAnalogInputChannel[9];
int32_t DaqDigitalInputChannel[12];
int32_t EncoderRefPositions[4];

void APPL_ClearVarUpdateFlags() {
  for (int i = 0; i < nr_of_variables && i < MAX_NR_OF_VARIABLES; i++)
    APPL_VarValues()[i].flags &= uint8_t(~VV_HELD_BY_EDIT);
}

uint8_t APPL_VarTypeToCanopenType(int32_t valueType) {
  // Bits 19 to 21 are ignored: 0x80001 counts as type 1 and gives 4.
  switch (valueType & int32_t(0xFFC7FFFF)) {
    case 1:
    case 15: return 4;
    case 2: return 8;
    case 3: return 9;
    case 4:
    case 13: return 5;
    case 5: return 6;
    case 6: return 7;
    case 7: return 3;
    case 10: return 17;
    default: return 0;
  }
}

void APPL_RecountVariables() {
  int count = 0;
  for (int i = 0; i < MAX_NR_OF_VARIABLES; i++) {
    const EEP_VarDef& d = APPL_VarDefs()[i];
    VarVals& v = APPL_VarValues()[i];
    if (VarSlotInUse(d)) count = i + 1;
    v.scaled_int = int32_t(d.DefaultValue);
    v.scaled_double = d.DefaultValue;
    // Variables on channel 30 start as not valid, all others as valid with their default.
    v.valid = d.CommChannel == 30 ? 0 : 1;
  }
  bool changed = count != nr_of_variables;
  nr_of_variables = count;
  if (changed) APPL_BuildVarNameIndex();
}

// ---- text slots ----

void APPL_SetVarTextSlot(int var, const char* text) {
  VarTextSlot* slot = nullptr;
  for (VarTextSlot& s : var_text_slots)
    if (s.var_nr == var) slot = &s;
  // A free slot is taken only after the search for an existing one, so a variable never gets two.
  // With no slot free the text is dropped.
  if (!slot) {
    for (VarTextSlot& s : var_text_slots)
      if (s.var_nr == -1) {
        slot = &s;
        slot->var_nr = var;
        break;
      }
  }
  if (!slot) return;
  StrCopyBounded(slot->text, text ? text : "", sizeof slot->text);
}

const char* APPL_GetVarText(int var) {
  for (const VarTextSlot& s : var_text_slots)
    if (s.var_nr == var) return s.text;
  return "";
}
