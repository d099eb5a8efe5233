#include "devices/vkbd.h"

void VKB_Show(int) {}
void VKB_ShowForGesture(int) {}
