// One frame or event the test queues in a stand-in adapter library.
#pragma once
#include <cstdint>

struct StandinFrame {
  uint32_t tag;     // Vector event tag
  uint32_t chan;    // Vector channel index
  uint32_t id;
  uint32_t flags;   // the library's own frame flags
  uint32_t length;
  uint8_t data[64];
  uint64_t time;
  uint32_t answer;  // Vector: status of the read that hands out this entry
  uint32_t busStatus;
};
