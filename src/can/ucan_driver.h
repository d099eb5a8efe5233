// Back-ends of the vendor adapters (codes 2 and 4..8). Each back-end fills one
// UcanDriver with the calls of its adapter library and registers it for its
// interface code; the CAN layer dispatches to it. The tool's own back-ends
// (can/ucan_vendors.h) serve every code that has nothing registered.
#pragma once
#include <cstdint>

#include "can/ucan.h"

struct UcanDriver {
  const char* name;  // used in the load texts ("UCAN_Init: Loaded %s .")
  // Loads the library; 1 on success, else 0 with a reason in err.
  int (*Load)(char* err, int errSize);
  void (*Unload)();
  // Channel operations: 1 on success, else 0 with the driver's error text in err.
  int (*Open)(int kbitrate, int fdrate, char* err, int errSize);
  int (*SetBaudrate)(int kbitrate, int fdrate, char* err, int errSize);
  int (*GetBaudrate)(int* kbitrate, int* fdrate, char* err, int errSize);
  int (*IsOpen)();
  int (*Status)();  // mapped to the UCAN status bits
  int (*Reset)();   // 1 when a reset was done
  int (*SetFilter)(int id, int mask, char* err, int errSize);
  // 1 frame taken, 0 no frame, -1 error (text in err). Time stamp in the driver's unit.
  int (*Receive)(CanMessage* msg, char* err, int errSize);
  int (*TxBusy)();
  // 1 sent; 0 failed with text in err and status bits to set in *statusBits.
  int (*Transmit)(CanMessage* msg, char* err, int errSize, uint16_t* statusBits);
  // Driver clock in milliseconds, or null when the driver has none.
  double (*ClockMs)();
};

// Registers the back-end of an interface code; null returns to the built-in one.
void UCAN_RegisterDriver(int interfaceCode, const UcanDriver* driver);
