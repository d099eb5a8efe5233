/*
 * Holds the one definition of the shared DevicePh state object.
 */
#include "devices/sys_services.h"

DevicePhState DevicePh;
