// The Options menu's simulation entries without widgets: the captions the menu
// shows when it opens (skill level, memory card, analog inputs, data
// acquisition, script editor), the memory card switch and the simulated system
// shutdown. The main window sets the captions into its menu items.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/display_vars.h"

struct SimOptionCaptions {
  int32_t level;                 // 0 Novice, 1 Intermediate, 2 Expert: the checked item
  std::string levelTitle;        // "User profile : Novice"
  std::string levelItems[3];
  std::string memoryCard;
  std::string analogInputs[4];   // one item an input, with its stimulus
  std::string analogTitle;       // the submenu: every input's percentage
  std::string daqRate;
  std::string daqChannels[DAQ_CHANNELS];
  std::string daqTitle;          // the submenu: the rate and the sources in short while they fit
  std::string editorTitle, tabSize, tabMovesCursor, tabInsertsSpaces, sourceFont, debuggerFont;
};

// The captions from the tool's settings and the simulated terminal's state.
SimOptionCaptions SimOptions_Captions();

// The simulated memory card: inserted <-> removed.
void SimOptions_ToggleMemoryCard();

// The terminal runs and its script's shutdown handler gets the reason (the
// event's code: 0x10000 loss of power, 0x20000 turned off, 0x40000 temperature).
void SimOptions_SimulateShutdown(int32_t reason);
