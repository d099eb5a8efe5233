/*
 * Reports that no analog conversion is ever pending, without consulting a timer.
 */
#include "devices/adc_beeper.h"

int ADC_ConversionPending() { return 0; }
