#include "transfer/ftu_client.h"

// No CAN-via-UDP file transfer yet: the client consumes no packet.
int32_t FTU_HandleCvUdpPacket(CvUdpContext*, int32_t, int, int, const uint8_t*) { return 0; }
