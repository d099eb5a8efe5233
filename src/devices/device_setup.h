// The device type's settings applied to the simulated hardware: the LCD
// geometry and the CAN interface.
#pragma once

// Takes the terminal constants' display geometry into the LCD driver and the
// window system when it changed since the last call.
void ApplyTargetDisplayGeometry();
// Forgets the geometry last applied to the LCD driver (tests and a restart of the driver).
void ResetAppliedDisplayGeometry();
void ReopenCanInterface();
// Asks whether to reset a CAN controller in BUS-OFF; 0 when the user cancelled.
int AskResetCanBusOff();
