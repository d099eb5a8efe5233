// The file-transfer client of the tool.
#pragma once

// Closes the file-transfer client.
void FTU_ClientClose();
// 1 while the client uses the serial port.
int SER_TransferOwnsPort();
