// The CANopen node scan ("nscan"): a background search of node ids 1..127 by SDO
// on client channel 0, its result window on the terminal's display and the
// switch of channel 0 to the node the operator picks.
#pragma once
#include <cstdint>

struct NodeScanEntry {
  int32_t nodeId;
  uint32_t deviceType;  // 0x1000
  char name[32];        // 0x1008, "<NoName>" until read
  char text[32];        // 0x291A, empty when absent
};

constexpr int NODE_SCAN_ENTRIES = 127;

struct NodeScanRecord {
  NodeScanEntry entries[NODE_SCAN_ENTRIES];
  uint16_t count;         // nodes found
  int32_t currentNode;    // node being scanned
  uint16_t object;        // next object to read: 0x1000, 0x1008 or 0x291A
  int32_t selection;      // -1 none
  int32_t preselected;    // channel 0's server when the scan began
  int32_t visible;
  uint8_t options;        // bit 0 no window, bit 1 the window takes no keys
  uint8_t errors;         // bit 0 a CAN frame could not be sent
  uint16_t switchTick;    // 10 ms tick of the Enter
  int16_t x1, y1, x2, y2; // window rectangle
  int32_t redrawFrame, redrawList;
  int32_t shownCount, shownSelection, shownErrors, shownProgress;
  int32_t busy;           // the scan-busy bit of the display's overlay activity
  uint32_t readStart;     // 100 us time of the last read's start
};
extern NodeScanRecord NodeScanData;

// Scan state: 0 idle, 1 start requested, 2 next read due, 3 waiting for a read,
// 4 stopped, 5 finished, 6 switching to the selected node, 7 switched.
extern int32_t COP_NodeScanState;

// "nscan" components behind the name (flags 0x20 read, 0x40 assignment).
int32_t CalcNodeScan(uint8_t flags);
void NodeScanReset();
// One step of the scan (run mode 1 only).
void NodeScanProcess();
// 1 in states 2 and 3.
int NodeScanIsBusy();
// The scan-busy bit: the main loop limits page redraws while it is set.
int NodeScanDisplayActive();
int NodeScanWindowOpen();
// 1 when the window took the key.
int NodeScanHandleKey(uint8_t key);
// Draws the result window when it is visible.
void NodeScan();
// The page was fully redrawn: the window draws its frame and list again.
void NodeScanRequestRedraw();
