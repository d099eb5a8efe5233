// Our small MIDI output layer: the beeper's notes go to a back-end that the tool
// installs. Without one (tests, a PC without a synthesizer) opening fails and
// nothing sounds.
#pragma once
#include <cstdint>

struct MidiBackend {
  int (*open)(void* context);                 // 1 when the output is ready
  void (*close)(void* context);
  void (*short_message)(void* context, uint32_t message);  // status | data1 << 8 | data2 << 16
  void* context;
};

// Installs a back-end (null: none). Closes an open output first.
void MIDI_SetBackend(const MidiBackend* backend);
