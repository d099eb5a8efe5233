/*
 * Turns result codes into names, passes on the stack's clock and handles failed checks at two
 * levels. A soft check looks its text up in a list of those already shown, then either calls the
 * installed hook or only traces the text, and the caller goes on in both cases. A failed hard
 * assertion is logged and ends the process. The list is the state that soft checks share, and
 * resetting it lets the same texts reach the hook again.
 */
#include "canopen/cop_common.h"

#include <cstdlib>
#include <cstring>

#include "can/can_timebase.h"
#include "base/msg_log.h"

void (*Cop_SoftCheckHook)(const char* caption, const char* text) = nullptr;

namespace {

// Texts whose box has been shown. The checks pass string literals, but a text
// is compared by content so that one check is one box wherever it comes from.
constexpr int kShownChecks = 64;
// Pointers are kept, not copies, so a text passed to Cop_SoftCheck has to stay valid until the
// list is reset.
const char* g_shown[kShownChecks];
int g_shownCount = 0;

bool AlreadyShown(const char* text) {
  for (int i = 0; i < g_shownCount; ++i)
    if (g_shown[i] == text || std::strcmp(g_shown[i], text) == 0) return true;
  return false;
}

struct ErrorName {
  tCopKernel code;
  const char* name;
};
// Some codes, such as 0x44 and 0x80, have a name here but no enumerator in cop_common.h.
constexpr ErrorName kErrorNames[] = {
    {0x00, "Successful"},
    {0x01, "IllegalInstance"},
    {0x02, "InvalidInstanceParam"},
    {0x03, "NoFreeInstance"},
    {0x04, "WrongSignature"},
    {0x05, "UnsupportedBtrTable"},
    {0x06, "UnsupportedBtrIndex"},
    {0x07, "InvalidNodeId"},
    {0x08, "NoResource"},
    {0x10, "CdrvNoMsg"},
    {0x11, "CdrvMsgHigh"},
    {0x12, "CdrvMsgLow"},
    {0x13, "CdrvInitError"},
    {0x14, "CdrvNoFreeChannel"},
    {0x15, "CdrvTxBuffHighOverrun"},
    {0x16, "CdrvTxBuffLowOverrun"},
    {0x17, "CdrvIllegalBdi"},
    {0x18, "CdrvBusy"},
    {0x19, "CdrvInvalidDriverType"},
    {0x1A, "CdrvDriverNotFound"},
    {0x1B, "CdrvInvalidBaseAddress"},
    {0x20, "CobNoFreeEntry"},
    {0x21, "CobAlreadyExist"},
    {0x22, "CobIllegalHdl"},
    {0x23, "CobIllegalCanId"},
    {0x24, "CobInvalidCanId"},
    {0x25, "CobCdrvStateSet"},
    {0x30, "ObdIllegalPart"},
    {0x31, "ObdIndexNotExist"},
    {0x32, "ObdSubindexNotExist"},
    {0x33, "ObdReadViolation"},
    {0x34, "ObdWriteViolation"},
    {0x35, "ObdAccessViolation"},
    {0x36, "ObdUnknownObjectType"},
    {0x37, "ObdVarEntryNotExist"},
    {0x38, "ObdValueToLow"},
    {0x39, "ObdValueToHigh"},
    {0x3A, "ObdValueLengthError"},
    {0x3F, "ObdWrongOdBuilderKey"},
    {0x40, "NmtUnknownCommand"},
    {0x41, "NmtLifeguardVsHeartbeat"},
    {0x42, "NmtBootupNotPossible"},
    {0x43, "NmtHbcWrongCfg"},
    {0x44, "NmtmSlaveNodeExist"},
    {0x45, "NmtmNoFreeSlaveEntry"},
    {0x46, "NmtmSlaveEntryNotExist"},
    {0x47, "NmtStateError"},
    {0x50, "SdocInitError"},
    {0x51, "SdocInvalidParam"},
    {0x52, "SdoClientNotExist"},
    {0x53, "SdoClientBusy"},
    {0x54, "SdocTransferError"},
    {0x55, "SdocWrongMultiplexor"},
    {0x60, "SdoServerInitError"},
    {0x61, "SdoServerNotExist"},
    {0x62, "SdoServerBusy"},
    {0x63, "SdosSizeMismatch"},
    {0x70, "PdoNotExist"},
    {0x71, "PdoLengthExceeded"},
    {0x72, "PdoGranularityMismatch"},
    {0x73, "PdoInitError"},
    {0x74, "PdoErrorPdoEncode"},
    {0x75, "PdoErrorPdoDecode"},
    {0x76, "PdoErrorSend"},
    {0x77, "PdoErrorSyncWin"},
    {0x78, "PdoMappingError"},
    {0x79, "PdoVarNotFound"},
    {0x7A, "PdoErrorEmcyPdoLen"},
    {0x7B, "PdoWriteConstObject"},
    {0x80, "LsssResetNode"},
    {0x81, "LsssInvalidNodeId"},
    {0x90, "EmccNoFreeProducerEntry"},
    {0x91, "EmccNodeIdNotExist"},
    {0x92, "EmccNodeIdInvalid"},
    {0x93, "EmccNodeIdExist"},
    {0xA0, "DynNoMemory"},
    {0xB0, "HbcEntryNotExist"},
};

}  // namespace

const char* CcmCopErrorToString(tCopKernel code) {
  for (const ErrorName& e : kErrorNames)
    if (e.code == code) return e.name;
  return "CcmCopErrorToString(?)";
}

uint32_t Cop_Now() { return TIM_GetTime100us(); }

void Cop_SoftCheck(const char* text) {
  if (!text) return;
  // Without a hook the text is not recorded, so it can still get its box once a hook is installed.
  // After 64 different texts, further ones are only traced, which keeps the write below inside
  // g_shown.
  if (!Cop_SoftCheckHook || AlreadyShown(text) || g_shownCount >= kShownChecks) {
    trace("Assertion failed: %s", text);
    return;
  }
  // Recorded before the call, so the same text arriving again while the hook is still running is
  // traced instead of opening a second box.
  g_shown[g_shownCount++] = text;
  Cop_SoftCheckHook("Assertion failed:", text);
}

// Setting the count to zero is enough: AlreadyShown reads only entries below it.
void Cop_ResetSoftChecks() { g_shownCount = 0; }

void Cop_AssertFailed(const char* expression, const char* module, int line) {
  // abort() runs no destructors or exit handlers, so the log line has to go out first.
  LogPrintf(MSG_LEVEL_CATASTROPHE, "Assertion failed: %s, module %s of copstack, line %d", expression, module, line);
  std::abort();
}
