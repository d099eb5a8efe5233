// The device type's settings applied to the simulated hardware: the LCD
// geometry and the CAN interface.
#pragma once

// Takes the terminal constants' display geometry into the LCD driver and the
// window system when it changed since the last call.
void ApplyTargetDisplayGeometry();
// What the terminal takes from an application once its import is finished:
// the PDO parameters into the dictionary, the display's geometry.
void ApplyImportedApplication();
// Forgets the geometry last applied to the LCD driver (tests and a restart of the driver).
void ResetAppliedDisplayGeometry();
void ReopenCanInterface();
// Asks whether to reset a CAN controller in BUS-OFF; 0 when the user cancelled.
int AskResetCanBusOff();
