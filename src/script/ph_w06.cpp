#include "script/ph_w06.h"

