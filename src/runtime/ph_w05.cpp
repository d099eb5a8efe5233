/*
 * Defines zeroed state words and link calls that do nothing.
 */
#include "runtime/ph_w05.h"

int32_t Interp_ChangeFlags = 0;
int32_t Interp_InputWatchFlags = 0;
int32_t APPL_CardState = 0;

void APPL_ReopenCvUdpLink() {}
void APPL_CloseCvUdpLink() {}
int APPL_CvUdpLinkState(int32_t*, int32_t*, uint8_t*, uint16_t*) { return 0; }
