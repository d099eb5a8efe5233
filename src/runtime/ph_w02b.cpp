#include "runtime/ph_w02b.h"

