#include "transfer/ftu_client.h"

char FTU_UnknownLine[81];

int FTU_ClientOpen(int32_t) { return 1; }
void FTU_ClientClose() {}
void ftu_client_poll() {}
int ftu_parse_reply(const char*, int32_t) { return 0; }
int32_t FTU_HandleCvUdpPacket(CvUdpContext*, int32_t, int, int, const uint8_t*) { return 0; }
void FTU_ClientResetState() { FTU_UnknownLine[0] = 0; }
int SER_TransferOwnsPort() { return 0; }
