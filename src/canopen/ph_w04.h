// Stand-in for the CANopen stack's run state, used by the application reader.
#pragma once

// 1 while the simulated terminal's CANopen stack runs.
int COP_IsRunning();
