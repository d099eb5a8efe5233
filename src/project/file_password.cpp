/*
 * Checks the password of an application file before a load, and makes and verifies the salted hash
 * kept for a remembered password. CheckProgramFilePassword reads the file's header, tries the
 * remembered form first and asks through the installed hook only when that does not match. Making
 * and matching both use DigestWithSalt, which repeats the SHA-256 implemented here, so any change
 * to its steps makes stored passwords stop matching. The hook is a global that has to be set
 * before a password can be entered.
 */
#include "project/file_password.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/random.h>
#include <unistd.h>

#include "base/common_numbers.h"
#include "base/common_text.h"
#include "project/appl_file.h"
#include "project/page_gallery.h"
#include "project/tool_module.h"
#include "base/tool_link.h"
#include "base/tool_state.h"
#include "base/translation.h"

namespace {

// ---- SHA-256 ----
constexpr uint32_t kK[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5, 0xd807aa98,
    0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786,
    0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8,
    0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13,
    0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819,
    0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a,
    0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
    0xc67178f2};

// n must be 1..31: with 0 the left shift would be by 32, which is undefined for a 32-bit value.
uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Mixes one 64-byte block into h. The bytes are read big-endian as 16 words, extended to 64 and
// used up in 64 rounds. The result is added to the old h, which chains the blocks, so they must be
// passed in order.
void Sha256Block(uint32_t h[8], const uint8_t block[64]) {
  uint32_t w[64];
  for (int i = 0; i < 16; i++)
    w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 | uint32_t(block[4 * i + 2]) << 8 | block[4 * i + 3];
  for (int i = 16; i < 64; i++) {
    uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  // k is the eighth working value, since h already names the state array.
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
  for (int i = 0; i < 64; i++) {
    uint32_t t1 = k + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kK[i] + w[i];
    uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    k = g; g = f; f = e; e = d + t1; d = c; c = b; b = a; a = t1 + t2;
  }
  h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e; h[5] += f; h[6] += g; h[7] += k;
}

// out needs 2 * n + 1 bytes for the digits and the terminator.
void ToHex(const uint8_t* bytes, int n, char* out) {
  for (int i = 0; i < n; i++) ByteToHex(out + 2 * i, bytes[i]);
  out[2 * n] = 0;
}

// The count includes the first hash over salt and password, so the loop adds 4095 more.
constexpr int kRounds = 4096;

void DigestWithSalt(const char* saltHex, const char* password, char* out) {
  char buffer[16 + 1 + 41 + 32];
  int n = std::snprintf(buffer, sizeof buffer, "%s:%s", saltHex, password);
  uint8_t digest[32];
  Sha256(buffer, n, digest);
  for (int i = 1; i < kRounds; i++) {
    uint8_t next[32 + 16];
    std::memcpy(next, digest, 32);
    // The salt goes in as its 16 hex characters without the terminator, which makes 48 bytes a
    // round.
    std::memcpy(next + 32, saltHex, 16);
    Sha256(next, sizeof next, digest);
  }
  ToHex(digest, 32, out);
}

}  // namespace

void Sha256(const void* data, int length, uint8_t digest[32]) {
  uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  const uint8_t* p = static_cast<const uint8_t*>(data);
  int rest = length;
  // Leaves 0..63 bytes for the padded end.
  while (rest >= 64) {
    Sha256Block(h, p);
    p += 64;
    rest -= 64;
  }
  uint8_t block[128] = {};
  std::memcpy(block, p, size_t(rest));
  block[rest] = 0x80;
  // The end also has to hold the 0x80 byte and eight length bytes: 55 remaining bytes just fit one
  // block (64), 56 need a second one (65).
  int total = rest + 9 > 64 ? 128 : 64;
  uint64_t bits = uint64_t(length) * 8;
  // Puts the length in bits big-endian into the last eight bytes; 3 bytes of data leave 24 in the
  // very last one.
  for (int i = 0; i < 8; i++) block[total - 1 - i] = uint8_t(bits >> (8 * i));
  Sha256Block(h, block);
  if (total == 128) Sha256Block(h, block + 64);
  for (int i = 0; i < 8; i++)
    for (int j = 0; j < 4; j++) digest[4 * i + j] = uint8_t(h[i] >> (24 - 8 * j));
}

void MakeRememberedPassword(const char* password, char* out) {
  out[0] = 0;
  if (!password || !password[0]) return;
  uint8_t salt[8];
  if (getrandom(salt, sizeof salt, 0) != ssize_t(sizeof salt)) {
    for (int i = 0; i < 8; i++) salt[i] = uint8_t(getpid() >> i ^ uintptr_t(out) >> (3 * i));
  }
  char saltHex[17];
  ToHex(salt, 8, saltHex);
  char digest[65];
  DigestWithSalt(saltHex, password, digest);
  // Writes 3 + 16 + 1 + 64 = 84 characters, the exact length RememberedPasswordMatches demands, so
  // REMEMBERED_PWD_SIZE must be at least 85.
  std::snprintf(out, REMEMBERED_PWD_SIZE, "s1$%s$%s", saltHex, digest);
}

int RememberedPasswordMatches(const char* remembered, const char* password) {
  if (!remembered || !password || !password[0]) return 0;
  // The layout is fixed: salt at 3..18, "$" at 19, digest at 20..83. The length is tested before
  // these places are read, so a shortened text is refused.
  if (std::strncmp(remembered, "s1$", 3) != 0 || StrLenBounded(remembered, REMEMBERED_PWD_SIZE) != 3 + 16 + 1 + 64 ||
      remembered[19] != '$')
    return 0;
  char saltHex[17];
  StrCopyBounded(saltHex, remembered + 3, sizeof saltHex);
  char digest[65];
  DigestWithSalt(saltHex, password, digest);
  // Compare without an early exit.
  uint8_t diff = 0;
  // Differing bits pile up in diff, which stays 0 only when all 64 characters agree.
  for (int i = 0; i < 64; i++) diff |= uint8_t(digest[i] ^ remembered[20 + i]);
  return diff == 0;
}

namespace {
PasswordQueryHook g_passwordQuery = nullptr;
}

void SetPasswordQueryHook(PasswordQueryHook hook) { g_passwordQuery = hook; }
PasswordQueryHook GetPasswordQueryHook() { return g_passwordQuery; }

int CheckProgramFilePassword(const char* path, char* remembered) {
  GalleryHeaderRecord header;
  const int pages = LoadPageFromFile(path, -1, nullptr, &header, nullptr);
  // A binary file, or a text without a single record, is no application.
  if (pages == -1) ProgramFileError = header.error;
  else if (pages < 0 || header.records == 0) ProgramFileError = PROGRAM_FILE_NOT_APPLICATION;
  // ProgramFileError keeps its cause on this way out and is cleared only behind it.
  if (pages < 0 || header.records == 0) return PWD_FILE_UNREADABLE;
  ProgramFileError = 0;
  if (!header.password[0]) return PWD_NONE;
  // When the file's password has changed since, the old remembered form fails here and the user is
  // asked.
  if (remembered && RememberedPasswordMatches(remembered, header.password)) return PWD_REMEMBERED;
  char entered[41] = "";
  int32_t remember = 0;
  char hint[41];
  // The window may write to the hint, so it gets a copy of its own.
  StrCopyBounded(hint, header.hint, sizeof hint);
  int ok = g_passwordQuery && g_passwordQuery(TranslateText(0, "Enter password to load the file"), &remember, entered, hint);
  if (!ok) return PWD_CANCELLED;
  if (std::strcmp(entered, header.password) != 0) {
    Shell_Beep(0);
    Shell_Beep(1);
    const char* text =
        Language == LANGUAGE_GERMAN
            ? "Bitte fragen Sie den Autor der Datei\r\n  (die Sie grade laden wollen)\r\n  nach dem Passwort.\r\n\nFalls Sie "
              "NICHT die Berechtigung zum\r\n  Verwenden oder Bearbeiten der Datei\r\n  haben:\r\n  VERSUCHEN SIE NICHT "
              "NOCHMAL,\r\n  DIE DATEI ZU LADEN !\r\n"
            : "Please ask the author of the file\r\n  which you were trying to load\r\n  for the password.\r\n\nIf you are "
              "NOT authorized to use\r\n  or modify the terminal application :\r\n  DO NOT TRY THIS AGAIN !\r\n\n";
    ShowMessageBox(text, TranslateText(0, "WRONG PASSWORD !"), 0x40, 0);
    std::memset(entered, 0, sizeof entered);
    return PWD_WRONG;
  }
  // Reached only with the right password: after a wrong or cancelled entry, or with the switch
  // off, remembered stays as it was.
  if (remember && remembered) MakeRememberedPassword(entered, remembered);
  std::memset(entered, 0, sizeof entered);
  return PWD_ENTERED;
}

