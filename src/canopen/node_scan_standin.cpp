/*
 * Answers the node scan calls without scanning: queries return 0 and the others do nothing.
 */
#include "canopen/node_scan.h"

#include "runtime/interp_state.h"

int32_t CalcNodeScan(uint8_t) { return Interp_IntResult(0); }
void NodeScanReset() {}
void NodeScanProcess() {}
int NodeScanIsBusy() { return 0; }
int NodeScanDisplayActive() { return 0; }
int NodeScanWindowOpen() { return 0; }
int NodeScanHandleKey(uint8_t) { return 0; }
void NodeScan() {}
