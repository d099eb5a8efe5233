/*
 * Maps interface codes to the driver tables of the vendor back-ends and words the reason when a
 * vendor library fails to load.
 */
#include "can/ucan_vendors.h"

#include <cstdio>

#include "base/common_text.h"
#include "platform/dyn_lib.h"

// The extern is needed because const objects otherwise have internal linkage in C++.
extern const UcanDriver UCAN_NtcanDriver;
extern const UcanDriver UCAN_PeakApi2Driver;
extern const UcanDriver UCAN_PeakDongleDriver;
extern const UcanDriver UCAN_PeakUsbDriver;
extern const UcanDriver UCAN_KvaserDriver;
extern const UcanDriver UCAN_VectorDriver;

const UcanDriver* UCAN_BuiltinDriver(int code) {
  switch (code) {
    case UCAN_INTF_NTCAN: return &UCAN_NtcanDriver;
    case UCAN_INTF_PCAN_API2: return &UCAN_PeakApi2Driver;
    case UCAN_INTF_PCAN_DONGLE: return &UCAN_PeakDongleDriver;
    case UCAN_INTF_PCAN_USB: return &UCAN_PeakUsbDriver;
    case UCAN_INTF_KVASER: return &UCAN_KvaserDriver;
    case UCAN_INTF_VECTOR: return &UCAN_VectorDriver;
    default: return nullptr;
  }
}

// The range test relies on the PEAK, Kvaser and Vector codes being consecutive; NTCAN lies outside
// it.
bool UCAN_BuiltinCallsWithoutLibrary(int code) { return code >= UCAN_INTF_PCAN_API2 && code <= UCAN_INTF_VECTOR; }

void UCAN_LoadFailure(const char* libName, const char* missingEntry, char* err, int size) {
  if (!err || size <= 0) return;
  if (missingEntry) {
    char file[160];
    DynLib_FileName(libName, file, sizeof file);
    std::snprintf(err, size_t(size), "%s has no entry point %s", file, missingEntry);
  } else {
    // An empty loader message is replaced, so the status text always gives some reason.
    StrCopyBounded(err, DynLib_LastError()[0] ? DynLib_LastError() : "not loaded", size);
  }
}
