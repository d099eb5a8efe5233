// The on-screen keyboard.
#pragma once

void VKB_Show(int placement);
void VKB_ShowForGesture(int inSystemMenu);
