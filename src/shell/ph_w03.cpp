/*
 * Static storage starts zeroed, so the path is empty until written.
 */
#include "shell/ph_w03.h"

char CurrentFileName[260];
