// A small MIDI synthesizer for the beeper: note-on messages of channel 1 play a
// square wave through the PC's sound output (ALSA, loaded at run time). Opening
// fails when the library or a playback device is missing.
#pragma once
#include "devices/midi_output.h"

const MidiBackend* MIDI_ToneSynthBackend();
