#include "runtime/sys_values.h"

RuntimePhState RuntimePh;
