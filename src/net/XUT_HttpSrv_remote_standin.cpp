/*
 * Defines the remote-control reset as an empty function without any effect.
 */
#include "net/XUT_HttpSrv_remote.h"

void HttpSrv_ResetRemoteControl() {}
