#include "transfer/ftu_client.h"

void FTU_ClientClose() {}
int SER_TransferOwnsPort() { return 0; }
