#include "base/web_passwords.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>


char WebPwd_Hashes[2][WEB_PWD_HASH_SIZE] = {};

namespace {

constexpr char kPrefix[] = "pbkdf2-sha256$";
constexpr int kSaltBytes = 16;
constexpr int kDigestBytes = 32;
// Rounds a stored hash may ask for: a tampered settings file must not stall
// the terminal at every login.
constexpr long kMinRounds = 1000, kMaxRounds = 2000000;

void ToHex(const unsigned char* bytes, int n, char* out) {
  static const char digits[] = "0123456789abcdef";
  for (int i = 0; i < n; ++i) {
    out[2 * i] = digits[bytes[i] >> 4];
    out[2 * i + 1] = digits[bytes[i] & 15];
  }
  out[2 * n] = 0;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Exactly 2n lower-case hexadecimal digits up to end.
bool FromHex(const char* text, const char* end, unsigned char* out, int n) {
  if (end - text != 2 * n) return false;
  for (int i = 0; i < n; ++i) {
    int hi = HexValue(text[2 * i]), lo = HexValue(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = (unsigned char)(hi << 4 | lo);
  }
  return true;
}

struct Parsed {
  long rounds;
  unsigned char salt[kSaltBytes];
  unsigned char digest[kDigestBytes];
};

bool Parse(const char* stored, Parsed* p) {
  if (!stored || std::strncmp(stored, kPrefix, sizeof kPrefix - 1) != 0) return false;
  const char* r = stored + sizeof kPrefix - 1;
  char* after = nullptr;
  p->rounds = std::strtol(r, &after, 10);
  if (after == r || *after != '$' || p->rounds < kMinRounds || p->rounds > kMaxRounds) return false;
  const char* salt = after + 1;
  const char* dollar = std::strchr(salt, '$');
  if (!dollar || !FromHex(salt, dollar, p->salt, kSaltBytes)) return false;
  const char* digest = dollar + 1;
  return FromHex(digest, digest + std::strlen(digest), p->digest, kDigestBytes);
}

bool Derive(const char* password, const unsigned char* salt, long rounds, unsigned char* digest) {
  return PKCS5_PBKDF2_HMAC(password, int(std::strlen(password)), salt, kSaltBytes, int(rounds), EVP_sha256(),
                           kDigestBytes, digest) == 1;
}

}  // namespace

int WebPwd_MakeHash(const char* password, char* out, int rounds) {
  if (!out) return 0;
  out[0] = 0;
  if (!password || !password[0]) return 1;
  if (rounds <= 0) rounds = WEB_PWD_ROUNDS;
  if (rounds < kMinRounds || rounds > kMaxRounds) return 0;
  unsigned char salt[kSaltBytes], digest[kDigestBytes];
  if (RAND_bytes(salt, kSaltBytes) != 1 || !Derive(password, salt, rounds, digest)) return 0;
  char saltHex[2 * kSaltBytes + 1], digestHex[2 * kDigestBytes + 1];
  ToHex(salt, kSaltBytes, saltHex);
  ToHex(digest, kDigestBytes, digestHex);
  OPENSSL_cleanse(digest, sizeof digest);
  int n = std::snprintf(out, WEB_PWD_HASH_SIZE, "%s%d$%s$%s", kPrefix, rounds, saltHex, digestHex);
  return n > 0 && n < WEB_PWD_HASH_SIZE;
}

int WebPwd_IsHash(const char* stored) {
  Parsed p;
  return Parse(stored, &p) ? 1 : 0;
}

int WebPwd_Matches(const char* stored, const char* password) {
  Parsed p;
  if (!password || !password[0] || !Parse(stored, &p)) return 0;
  unsigned char digest[kDigestBytes];
  if (!Derive(password, p.salt, p.rounds, digest)) return 0;
  int same = CRYPTO_memcmp(digest, p.digest, kDigestBytes) == 0;
  OPENSSL_cleanse(digest, sizeof digest);
  return same;
}

int WebPwd_AnySet() { return WebPwd_IsHash(WebPwd_Hashes[0]) || WebPwd_IsHash(WebPwd_Hashes[1]); }

int WebPwd_Check(const char* password) {
  // Both are computed, so the time taken does not tell which one matched.
  int first = WebPwd_Matches(WebPwd_Hashes[0], password);
  int second = WebPwd_Matches(WebPwd_Hashes[1], password);
  return first | second;
}
