/*
 * Reports every topic as unknown by returning 0.
 */
#include "shell/ph_w12.h"

int Help_ShowTopic(int) { return 0; }
