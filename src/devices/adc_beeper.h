// Analog inputs, beeper and MIDI output of the simulated terminal: the emulated
// converter with its alternating temperature and supply-voltage measurement, the
// beeper through the (silent) PC-speaker ports or the MIDI output.
#pragma once
#include <cstdint>

#include "canopen/cdrv.h"  // ADC_InterruptControl

extern uint16_t ADC_Results[4];  // 10-bit results of channels 0..3
extern uint16_t ADC_ControlRegister;
extern int32_t ADC_BoardTemperature;  // 0.1 °C
extern int32_t ADC_SupplyVoltage;     // 0.1 V
extern uint8_t ADC_NewTemperature;
extern uint16_t ADC_AnalogOutput;

uint16_t ADC_ResetRegisters();
void ADC_PollChannels();
void ADC_SelectChannel(uint8_t channel);
uint16_t ADC_ReadResult();
void ADC_SetAnalogOutput(uint8_t value);

extern int32_t BEEP_UseMidi;          // 1 when the beeper plays through MIDI
extern uint16_t BEEP_LastMidiFrequency;
void BEEP_Init();
void BEEP_SetFrequency(uint16_t frequency, uint8_t volume);

int MIDI_Open();
void MIDI_Close();
int MIDI_IsOpen();
void MIDI_ProgramChange(uint8_t program);
void MIDI_SendShortMessage(uint8_t status, uint8_t data1, uint8_t data2);
uint8_t MIDI_FrequencyToNote(int frequency);
void MIDI_PlayFrequency(int frequency);
uint8_t MIDI_SoundingNote();

// Everything back to program start, MIDI closed (tests).
void ADC_ResetModule();

// An analog conversion is pending: the poll timer of the last poll still runs.
int ADC_ConversionPending();
