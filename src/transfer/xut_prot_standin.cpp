#include "devices/key_matrix.h"
#include "transfer/xut_prot.h"

namespace {
bool g_vt100Escape = false;
}  // namespace

void XUT_Prot_Vt100ToKey(uint8_t byte) {
  if (g_vt100Escape) {
    g_vt100Escape = false;
    static const struct { uint8_t byte, key; } kAfterEsc[] = {
        {'A', 72}, {'B', 80}, {'C', 77}, {'D', 75}, {'P', 59}, {'Q', 60}, {'R', 61}, {'S', 62}, {29, 27}};
    for (const auto& k : kAfterEsc)
      if (k.byte == byte) KEY_PutKey(k.key);
    return;
  }
  switch (byte) {
    case 27: g_vt100Escape = true; break;
    case 1: KEY_PutKey(59); break;
    case 2: KEY_PutKey(60); break;
    case 3: KEY_PutKey(61); break;
    case 19: KEY_PutKey(73); break;
    default: KEY_PutKey(byte); break;
  }
}
