// The openABK server's tables and the sampling of its data lists.
#pragma once

void ABK_ServerInit();
void ABK_SampleDaqLists();
