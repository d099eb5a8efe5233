#include "runtime/ph_w03.h"

#include <cstring>

#include "model/ph_w03.h"
#include "model/terminal_memory.h"
#include "runtime/interp_eval.h"
#include "runtime/interp_scan.h"

RuntimePhState RuntimePh;

