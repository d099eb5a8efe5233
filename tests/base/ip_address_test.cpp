// Dotted IPv4 addresses read loosely at a cursor, written with three digits,
// and the all-0xFF or all-zero address that counts as not set.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/ip_address.h"

TEST(IpAddress, ReadWrittenAndTestedForBeingSet) {
  struct Case {
    const char* in;
    int count;
    uint8_t bytes[4];
    const char* rest;
  } cases[] = {
      {"10.0.1", 3, {10, 0, 1, 99}, ""},
      {"192.168.0.10:80", 4, {192, 168, 0, 10}, ":80"},
      {"1.2.3.4.5", 4, {1, 2, 3, 4}, "5"},
      {" 300. -1.x", 2, {44, 255, 99, 99}, "x"},
      {"1. .2", 3, {1, 0, 2, 99}, ""},
      {"x", 0, {99, 99, 99, 99}, "x"},
  };
  for (const Case& c : cases) {
    uint8_t a[4] = {99, 99, 99, 99};
    const char* p = c.in;
    EXPECT_EQ(NET_ParseIpAddressAt(&p, a), c.count) << c.in;
    EXPECT_EQ(std::memcmp(a, c.bytes, 4), 0) << c.in;
    EXPECT_EQ(std::string(p), c.rest) << c.in;
  }
  char b[16];
  const uint8_t addr[4] = {192, 168, 0, 10};
  EXPECT_STREQ(NET_FormatIpAddress(b, addr), "192.168.000.010");
  const uint8_t ff[4] = {255, 255, 255, 255}, zero[4] = {0, 0, 0, 0}, one[4] = {0, 0, 0, 1};
  EXPECT_EQ(NET_IsAddressSet(ff, 4), 0);
  EXPECT_EQ(NET_IsAddressSet(zero, 4), 0);
  EXPECT_EQ(NET_IsAddressSet(one, 4), 1);
}
