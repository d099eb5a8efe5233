#include "runtime/ph_w06.h"

#include "runtime/interp_eval.h"
#include "runtime/interp_state.h"
#include "runtime/ph_w03.h"

