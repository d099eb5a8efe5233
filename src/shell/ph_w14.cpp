/*
 * Records the topic number last asked for; opens no help.
 */
#include "shell/ph_w14.h"

int32_t Help_LastTopic = 0;

int32_t Help_ShowTopic(int32_t topic) {
  Help_LastTopic = topic;
  return 0;
}
int32_t Help_ShowTopicByName(const char*) { return 0; }
