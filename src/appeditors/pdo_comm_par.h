// Rules of the PDO communication parameter dialog: the channel of an object
// index, the COB-ID text and its flag bits, the transmission-type list and the
// texts by language.
#pragma once
#include <cstdint>

// Channel 0..5 of 0x1400..0x1402 and 0x1800..0x1802, else -1.
int PdoCommPar_ChannelOf(int objectIndex);
// An optional "0x", at most 8 hexadecimal digits; any other character ends it.
uint32_t PdoCommPar_ParseCobId(const char* text);
// Bit 31 from invalid, bit 29 from extended.
uint32_t PdoCommPar_PatchFlags(uint32_t cobId, bool invalid, bool extended);
// The leading decimal number of text; false when it has none.
bool PdoCommPar_LeadingNumber(const char* text, int32_t* value);

constexpr int PDOCOMM_TYPE_ITEMS = 17;
extern const char* const PdoCommParTypeItems[PDOCOMM_TYPE_ITEMS];
// The first item whose leading number equals type, else -1.
int PdoCommPar_FindTypeItem(int type);

// The dialog's texts for a language (49 German, else English).
struct PdoCommParTexts {
  const char* canIdAndFlags;
  const char* inhTimeInfo;
  const char* evTimeInfo1;
  const char* evTimeInfo2;
  const char* pdoInvalid;
  const char* extendedId;
  const char* captionFormat;  // "%cPDO ... (Object 0x%04X)"
};
const PdoCommParTexts& PdoCommPar_Texts(int language);
// 'T' above 0x17FF, else 'R'.
char PdoCommPar_CaptionLetter(int objectIndex);
