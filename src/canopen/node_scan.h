// The CANopen node scan ("nscan") and its window.
#pragma once
#include <cstdint>

int32_t CalcNodeScan(uint8_t flags);
void NodeScanReset();
void NodeScanProcess();
int NodeScanIsBusy();
int NodeScanDisplayActive();
int NodeScanWindowOpen();
int NodeScanHandleKey(uint8_t key);
void NodeScan();
