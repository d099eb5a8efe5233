// The file-transfer client of the tool.
#pragma once
#include <cstdint>

struct CvUdpContext;

// Opens the client for a transfer medium (7 UDP: the transfer link as client);
// 1 on success.
int FTU_ClientOpen(int32_t medium);
// Closes the file-transfer client.
void FTU_ClientClose();
// One step of the client.
void ftu_client_poll();
// A complete reply line of the terminal; 1 when the client recognised it.
int ftu_parse_reply(const char* line, int32_t mode);
// The client's share of the transfer link's packets (FILE_TR).
int32_t FTU_HandleCvUdpPacket(CvUdpContext* link, int32_t value, int type, int length, const uint8_t* payload);
// The last reply line the client did not recognise (80 characters), for the line
// protocol; the protocol empties it once handled.
extern char FTU_UnknownLine[81];
// Back to passive with the counters cleared.
void FTU_ClientResetState();
// 1 while the client uses the serial port.
int SER_TransferOwnsPort();
