#include "canopen/ph_w04.h"

int COP_IsRunning() { return 0; }
