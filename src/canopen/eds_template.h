// The template EDS of the terminal family, generated from the simulated
// node's own object dictionary (the generic part and the application and
// terminal objects), with its FileInfo and DeviceInfo from 0x1008 and 0x1018.
// data/eds holds the generated file; make_eds_template writes it again.
#pragma once
#include "canopen/eds_dcf.h"

// Fills doc (an EDS) with the node's dictionary. It builds the generic part's
// tables afresh: never while the node runs.
void EdsTemplate_Build(EdsDocument* doc);
// Writes the template to path with its fixed time stamps; 1 on success.
int EdsTemplate_Write(const char* path);
