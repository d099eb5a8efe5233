// The web server's remote control of the simulated terminal.
#pragma once

// Back to no pending remote-control input.
void HttpSrv_ResetRemoteControl();
