/*
 * Supplies the CanopenPh object and an NMT time of zero.
 */
#include "canopen/cop_slave.h"

CanopenPhState CanopenPh;

int32_t COP_GetNmtTime() { return 0; }
