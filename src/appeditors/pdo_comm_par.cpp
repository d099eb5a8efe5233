/*
 * Converts between what the dialog shows and the numbers of a PDO channel, without state or
 * widgets of its own. The transmission types are kept as display texts whose leading number is the
 * value, so one number parser serves both the lookup in the list and the reading of typed input.
 */
#include "appeditors/pdo_comm_par.h"

#include <cctype>
#include <cstdlib>

#include "appeditors/pdo_map_model.h"
#include "base/tool_state.h"

const char* const PdoCommParTypeItems[PDOCOMM_TYPE_ITEMS] = {
    "0 : acyclic synchronous (see help system)",
    "1 : cyclic synchronous, with every SYNC message",
    "2 : cyclic synchronous, with every 2nd SYNC msg",
    "3 : cyclic synchronous, with every 3rd SYNC msg",
    "4 : cyclic synchronous, with every 4th SYNC msg",
    "10 : cyclic synchronous, with every 10th SYNC msg",
    "20 : cyclic synchronous, with every 20th SYNC msg",
    "100 : cyclic synchronous, with every 100th SYNC msg",
    "252 : synchronous, with RTR only",
    "253 : asynchronous, with RTR only",
    "254 : asynchronous, \"manufacturer specific\"",
    "255 : asynchronous, \"as defined in device profile\"",
    "", "", "", "", "",
};

// Channels 0 to 2 are receive and 3 to 5 transmit PDOs: 0x1801 gives 0x1801 - 0x1800 + 3 = 4.
int PdoCommPar_ChannelOf(int index) {
  if (index >= 0x1400 && index <= 0x1402) return index - 0x1400;
  if (index >= 0x1800 && index <= 0x1802) return index - 0x1800 + 3;
  return -1;
}

uint32_t PdoCommPar_ParseCobId(const char* text) { return PdoMap_ParseHex(text ? text : ""); }

// Sets or clears both bits and keeps the others: 0x181 with invalid alone becomes 0x80000181.
uint32_t PdoCommPar_PatchFlags(uint32_t cob, bool invalid, bool extended) {
  cob = invalid ? (cob | 0x80000000u) : (cob & ~0x80000000u);
  return extended ? (cob | 0x20000000u) : (cob & ~0x20000000u);
}

// Skips blanks but accepts no sign, so "10 : cyclic" gives 10 and "-1" fails. On failure *value is
// left untouched. text must not be null.
bool PdoCommPar_LeadingNumber(const char* text, int32_t* value) {
  const char* p = text;
  while (*p == ' ') ++p;
  // isdigit is undefined for negative values, hence the cast.
  if (!std::isdigit(uint8_t(*p))) return false;
  *value = int32_t(std::strtol(p, nullptr, 10));
  return true;
}

int PdoCommPar_FindTypeItem(int type) {
  for (int i = 0; i < PDOCOMM_TYPE_ITEMS; ++i) {
    int32_t n;
    if (PdoCommPar_LeadingNumber(PdoCommParTypeItems[i], &n) && n == type) return i;
  }
  return -1;
}

const PdoCommParTexts& PdoCommPar_Texts(int language) {
  static const PdoCommParTexts kEnglish = {
      "( CAN-ID and flags, hex)",
      "can limit the bus load from event-driven TPDO",
      "can be used as transmit cycle (for async TPDO)",
      "or as timeout monitor (for RPDO)",
      "PDO does not exist / is not valid (bit 31)",
      "PDO uses extended CAN frame (bit 29)",
      "%cPDO Communication Parameter (Object 0x%04X)"};
  // The caption's placeholders must keep the order letter, then index, in both languages, as the
  // caller passes them so.
  static const PdoCommParTexts kGerman = {
      "( CAN-ID und Flags, hex)",
      "zum Begrenzen der Buslast durch Event-TPDO",
      "dient als Sende-Zyklus bei asynchronem TPDO",
      "oder als Timeout-Monitor f\xC3\xBCr RPDO",
      "PDO existiert nicht / ist ung\xC3\xBCltig (bit 31)",
      "PDO verwendet 'extended' Frames (bit 29)",
      "%cPDO-Kommunikations-Parameter (Objekt 0x%04X)"};
  return language == LANGUAGE_GERMAN ? kGerman : kEnglish;
}

char PdoCommPar_CaptionLetter(int index) { return index > 0x17FF ? 'T' : 'R'; }
