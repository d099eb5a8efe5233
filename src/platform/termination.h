// A request from outside to end the program (SIGTERM at a logout or from kill,
// SIGINT from Ctrl+C, SIGHUP when the terminal closes) turned into a readable
// descriptor, so that the graphical thread ends the program as its close box
// does: the modified application is offered for saving and the settings are
// written.
#pragma once

// Installs the handlers (once) and returns the descriptor that becomes readable
// on a request; -1 when it could not be made (the signals then keep their
// default action).
int Termination_Install();
// Takes the pending requests; true when there was one.
bool Termination_Take();
// Gives the signals their default action back and closes the descriptor.
void Termination_Remove();
