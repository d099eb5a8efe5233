// Store and restore of the object dictionary: 0x1010 and 0x1011 and the store
// callback of the part walk, on a 2048-byte image that stands for the
// terminal's EEPROM (it lives for the program's run).
#include <cstring>

#include "canopen/ccm.h"
#include "base/msg_log.h"

namespace {

// Keeps each dictionary part in its own section of a memory image. A signature written to 0x1010
// or 0x1011 starts a part walk through ObdAccessOdPart, and the walk's numbered events arrive in
// CcmCbStoreLoadObject, which opens a section, moves data blocks and closes it. g_currentPart,
// g_position and g_end carry the walk from one event to the next, so only one part can be open at
// a time. CcmInitStore has to run first, since the image cannot be accessed before it.
struct Section {
  uint16_t part, offset, size;
};
// Row 0 holds the descriptor bytes, the other rows the parts by their mask bit. The sections must
// not overlap: part 1 ends at 0x010 + 736 = 0x2F0, below 0x300, and part 8 ends at 0x600 + 512 =
// 0x800, exactly the image size.
constexpr Section kSections[5] = {
    {0xFE, 0x000, 4}, {1, 0x010, 736}, {2, 0x300, 512}, {4, 0x500, 256}, {8, 0x600, 512},
};

uint8_t g_image[kCcmStoreImageSize];
bool g_prepared = false;
// 0 means that no part is open; data events for any part are then skipped.
uint8_t g_currentPart = 0;
// Next byte to move and the first byte behind the open section.
uint16_t g_position = 0, g_end = 0;

struct Request {
  uint8_t mask;
  const char* name;
};
bool RequestOf(uint8_t subindex, Request* out) {
  switch (subindex) {
    case 1: *out = {kObdPartGen | kObdPartMan | kObdPartDev | kObdPartUsr, "All"}; return true;
    case 2: *out = {kObdPartGen, "Generic"}; return true;
    case 3: *out = {kObdPartMan | kObdPartDev | kObdPartUsr, "Appl"}; return true;
    default: return false;
  }
}

int RowOf(uint8_t part) {
  for (int i = 0; i < 5; ++i)
    if (kSections[i].part == part) return i;
  return -1;
}

// Positions on a part's section; the descriptor byte's address is the row.
int Position(uint8_t part) {
  int row = RowOf(part);
  // On failure the previous position and end stay as they were, so callers must test the row
  // before using them.
  if (row < 0 || !g_prepared) return -1;
  g_position = kSections[row].offset;
  g_end = uint16_t(kSections[row].offset + kSections[row].size);
  return row;
}

// A block may fill the section to its last byte: at 0x2E0 with the end at 0x2F0, 16 bytes fit and
// 17 do not. A refusal closes the part, so the rest of its blocks are skipped as well.
bool FitsSection(uint16_t size, uint8_t part) {
  if (uint32_t(g_position) + size <= g_end) return true;
  trace("CcmCbStoreLoadObject(): EEPROM section too small for OD-part %d \n", part);
  g_currentPart = 0;
  return false;
}

// The body of 0x1010 and 0x1011: the walk for a signature written to subindex 1..3.
tCopKernel SignatureRequest(ObdCbParam* p, uint32_t signature, uint8_t kind, const char* illegalText) {
  Request req;
  if (!RequestOf(p->subindex, &req)) {
    trace("%s", illegalText);
    return kCopSuccessful;
  }
  // After the write, 1 takes the place of the signature in the object's data.
  if (p->event == kObdEvPostWrite) {
    const uint32_t one = 1;
    if (p->data) std::memcpy(p->data, &one, 4);
    return kCopSuccessful;
  }
  if (p->event != kObdEvPreWrite) return kCopSuccessful;
  // Without data the value stays 0, which matches neither signature, so the request is refused. On
  // a little-endian machine the characters "save" read as 0x65766173.
  uint32_t value = 0;
  if (p->data) std::memcpy(&value, p->data, 4);
  if (value != signature) {
    p->abortCode = kSdoAbortCannotStore;
    return kCopWrongSignature;
  }
  if (kind == kObdDirRestore)
    LogPrintf(MSG_LEVEL_INFO, "'Loading' default settings for OD part '%s' via object 0x1011; %s", req.name,
              CcmCopErrorToString(kCopSuccessful));
  tCopKernel r = ObdAccessOdPart(req.mask, kind);
  if (kind == kObdDirStore)
    LogPrintf(MSG_LEVEL_INFO, "Storing OD part '%s' via object 0x1010; %s", req.name, CcmCopErrorToString(r));
  // A failed walk returns the same code as a bad signature; the abort code tells the two apart.
  if (r) {
    p->abortCode = kSdoAbortHardware;
    return kCopWrongSignature;
  }
  return kCopSuccessful;
}

}  // namespace

tCopKernel CcmInitStore() {
  // The image is filled with 0xFF once per run, so a repeated call keeps what was stored. The
  // callback is registered every time because CcmInitCANopen removes it.
  if (!g_prepared) {
    std::memset(g_image, 0xFF, sizeof g_image);
    g_prepared = true;
  }
  ObdRegisterStoreCallback(CcmCbStoreLoadObject);
  return kCopSuccessful;
}

int CcmStoreReadMedium(uint16_t offset, uint16_t length, void* buffer) {
  if (!g_prepared || uint32_t(offset) + length > kCcmStoreImageSize || !buffer) return 0;
  std::memcpy(buffer, g_image + offset, length);
  return 1;
}

int CcmStoreWriteMedium(uint16_t offset, uint16_t length, const void* data) {
  // The sum is formed in 32 bits, so a large offset cannot wrap past the check. A block that does
  // not fit is refused whole, never cut short.
  if (!g_prepared || uint32_t(offset) + length > kCcmStoreImageSize || !data) return 0;
  std::memcpy(g_image + offset, data, length);
  return 1;
}

int CcmStoreOpenPart(uint8_t part) {
  int row = Position(part);
  if (row < 0) return 0;
  // Puts the descriptor byte itself into g_currentPart. Loading relies on this: the byte equals
  // the part number only if the part was stored, whereas 0xFF or 0 makes the data events skip it.
  return CcmStoreReadMedium(uint16_t(kSections[0].offset + row), 1, &g_currentPart);
}

int CcmStoreMarkPart(uint8_t part, uint8_t value) {
  int row = Position(part);
  if (row < 0) return 0;
  return CcmStoreWriteMedium(uint16_t(kSections[0].offset + row), 1, &value);
}

int CcmStoreRestoreMedium() { return 0; }

// Failures are traced and close the part but are not returned, so the walk continues with its
// remaining events.
tCopKernel CcmCbStoreLoadObject(ObdCbStoreParam* p) {
  if (!p) {
    Cop_SoftCheck("CcmCbStoreLoadObject(): no calling parameters!\n");
    return kCopSuccessful;
  }
  switch (p->event) {
    case 1:
      if (CcmStoreOpenPart(p->part)) {
        // Writing does not depend on the old descriptor, so the value just read is replaced by the
        // part number.
        g_currentPart = p->part;
      } else {
        trace("CcmCbStoreLoadObject(): Cannot get medium-info to write OD=%d\n", p->part);
        g_currentPart = 0;
      }
      break;
    case 2:
      if (g_currentPart != p->part) {
        trace("CcmCbStoreLoadObject(): medium not valid for WRITING OD-part %d \n", p->part);
        break;
      }
      if (!FitsSection(p->size, p->part)) break;
      if (!CcmStoreWriteMedium(g_position, p->size, p->data)) {
        trace("CcmCbStoreLoadObject(): Writing to EEPROM failed !!!!!!!!\n");
        trace("CcmCbStoreLoadObject(): Writing to EEPROM failed in OD %d at offset %04X, size=%d, offs=%04X\n",
              p->part, g_position, p->size, g_position);
        g_currentPart = 0;
        break;
      }
      g_position = uint16_t(g_position + p->size);
      break;
    case 3:
      // The descriptor is written after all data, so a walk that broke off halfway does not mark
      // the part as stored.
      if (g_currentPart == p->part)
        CcmStoreMarkPart(p->part, p->part);
      else
        trace("CcmCbStoreLoadObject(): Wrong \"OD part\" #%d, cannot save in EEPROM\n", p->part);
      g_currentPart = 0;
      break;
    case 4:
      if (!CcmStoreOpenPart(p->part)) {
        trace("CcmCbStoreLoadObject(): Cannot get medium-info to read OD=%d\n", p->part);
        trace("CcmCbStoreLoadObject(): Cannot read OD-part descriptor (EEPROM ?!)\n");
        g_currentPart = 0;
      }
      break;
    case 5:
      // A part that was never stored ends up here without a message, and its values stay
      // untouched.
      if (g_currentPart != p->part || !FitsSection(p->size, p->part)) break;
      if (!CcmStoreReadMedium(g_position, p->size, p->data)) {
        trace("CcmCbStoreLoadObject(): Reading from EEPROM failed in OD %d at offset %04X, size=%d\n", p->part,
              g_position, p->size);
        g_currentPart = 0;
        break;
      }
      g_position = uint16_t(g_position + p->size);
      break;
    case 6:
      g_currentPart = 0;
      break;
    case 7:
      // No part has number 0, so later loads skip this section although its data bytes remain.
      CcmStoreMarkPart(p->part, 0);
      g_currentPart = 0;
      break;
    default:
      break;
  }
  return kCopSuccessful;
}

tCopKernel CcmCbStore(ObdCbParam* p) {
  return SignatureRequest(p, kCcmSaveSignature, kObdDirStore, "CcmCbStore(): illegal subindex to  \"save\" params.\n");
}

tCopKernel CcmCbRestore(ObdCbParam* p) {
  return SignatureRequest(p, kCcmLoadSignature, kObdDirRestore,
                          "CcmCbRestore(): illegal subindex to  \"load\" default params.\n");
}

void CcmStoreResetModule() {
  // The bytes remain for now; the next CcmInitStore overwrites them because g_prepared is false
  // again.
  g_prepared = false;
  g_currentPart = 0;
  g_position = g_end = 0;
}
