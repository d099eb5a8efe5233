/*
 * Turns a login password into a self-describing text and checks a typed password against it.
 * Making a hash draws a random salt, derives a digest and writes rounds, salt and digest as one
 * line. Checking parses that line, repeats the derivation with the stored salt and rounds, and
 * compares the digests. Because the rounds travel with each hash, changing the default leaves
 * older hashes usable.
 */
#include "base/web_passwords.h"

#include <openssl/crypto.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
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

// out needs 2n + 1 characters, the last one for the closing zero.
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
  // The length is tested first, so the loop cannot read past end.
  if (end - text != 2 * n) return false;
  for (int i = 0; i < n; ++i) {
    int hi = HexValue(text[2 * i]), lo = HexValue(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    // The first digit is the high half: "3f" gives 3 << 4 | 15 = 63.
    out[i] = (unsigned char)(hi << 4 | lo);
  }
  return true;
}

struct Parsed {
  long rounds;
  unsigned char salt[kSaltBytes];
  unsigned char digest[kDigestBytes];
};

// On failure p may be partly filled, so callers use it only after a true result.
bool Parse(const char* stored, Parsed* p) {
  if (!stored || std::strncmp(stored, kPrefix, sizeof kPrefix - 1) != 0) return false;
  const char* r = stored + sizeof kPrefix - 1;
  char* after = nullptr;
  p->rounds = std::strtol(r, &after, 10);
  // Rejects a missing number, anything but "$" after it, and rounds out of range; strtol saturates
  // on overflow, so a huge number fails the range test too.
  if (after == r || *after != '$' || p->rounds < kMinRounds || p->rounds > kMaxRounds) return false;
  const char* salt = after + 1;
  const char* dollar = std::strchr(salt, '$');
  if (!dollar || !FromHex(salt, dollar, p->salt, kSaltBytes)) return false;
  const char* digest = dollar + 1;
  // The digest must reach the end of the text, so trailing characters, even a line break, make the
  // hash invalid.
  return FromHex(digest, digest + std::strlen(digest), p->digest, kDigestBytes);
}

// PBKDF2-HMAC-SHA256 with one block of output (the digest is one SHA-256
// long), in slices of rounds: stop, when given, is looked at between them, and
// a set flag gives up the derivation.
constexpr long kSliceRounds = 1000;

// password must not be null. On failure digest is wiped, so no partial result reaches the caller.
bool Derive(const char* password, const unsigned char* salt, long rounds, unsigned char* digest,
            const std::atomic<bool>* stop = nullptr) {
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  EVP_MAC_CTX* ctx = mac ? EVP_MAC_CTX_new(mac) : nullptr;
  char sha256[] = "SHA256";
  const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, sha256, 0), OSSL_PARAM_construct_end()};
  unsigned char u[kDigestBytes];
  static const unsigned char kBlockOne[4] = {0, 0, 0, 1};
  size_t n = 0;
  // U1 = HMAC(password, salt || 1); Ui = HMAC(password, Ui-1); the digest is their XOR.
  bool ok = ctx && EVP_MAC_init(ctx, reinterpret_cast<const unsigned char*>(password), std::strlen(password), params) &&
            EVP_MAC_update(ctx, salt, kSaltBytes) && EVP_MAC_update(ctx, kBlockOne, sizeof kBlockOne) &&
            EVP_MAC_final(ctx, u, &n, sizeof u) && n == sizeof u;
  if (ok) std::memcpy(digest, u, sizeof u);
  // U1 was round one, so the loop adds rounds - 1 more.
  for (long i = 1; ok && i < rounds; ++i) {
    // With 100000 rounds the flag is read at i = 1000, 2000 and so on up to 99000, 99 times in
    // all.
    if (stop && i % kSliceRounds == 0 && stop->load()) ok = false;
    // A null key keeps the one set above.
    else ok = EVP_MAC_init(ctx, nullptr, 0, nullptr) && EVP_MAC_update(ctx, u, sizeof u) &&
              EVP_MAC_final(ctx, u, &n, sizeof u) && n == sizeof u;
    for (int k = 0; ok && k < kDigestBytes; ++k) digest[k] ^= u[k];
  }
  OPENSSL_cleanse(u, sizeof u);
  // Both free functions accept null, so this path also serves a failed fetch or context.
  EVP_MAC_CTX_free(ctx);
  EVP_MAC_free(mac);
  if (!ok) OPENSSL_cleanse(digest, kDigestBytes);
  return ok;
}

}  // namespace

int WebPwd_MakeHash(const char* password, char* out, int rounds) {
  if (!out) return 0;
  // Emptied before any check, so a refused round count or a failed derivation leaves an empty
  // text.
  out[0] = 0;
  // An empty password succeeds with an empty text, which WebPwd_IsHash rejects; this is how a
  // password is unset.
  if (!password || !password[0]) return 1;
  if (rounds <= 0) rounds = WEB_PWD_ROUNDS;
  if (rounds < kMinRounds || rounds > kMaxRounds) return 0;
  unsigned char salt[kSaltBytes], digest[kDigestBytes];
  if (RAND_bytes(salt, kSaltBytes) != 1 || !Derive(password, salt, rounds, digest)) return 0;
  char saltHex[2 * kSaltBytes + 1], digestHex[2 * kDigestBytes + 1];
  ToHex(salt, kSaltBytes, saltHex);
  ToHex(digest, kDigestBytes, digestHex);
  OPENSSL_cleanse(digest, sizeof digest);
  // The longest result is 14 prefix characters, 7 digits of rounds, 32 of salt, 64 of digest and
  // two "$", 119 in all, which fits with its zero.
  int n = std::snprintf(out, WEB_PWD_HASH_SIZE, "%s%d$%s$%s", kPrefix, rounds, saltHex, digestHex);
  return n > 0 && n < WEB_PWD_HASH_SIZE;
}

int WebPwd_IsHash(const char* stored) {
  Parsed p;
  // Only the form is checked; nothing is derived, so the call is cheap.
  return Parse(stored, &p) ? 1 : 0;
}

int WebPwd_Matches(const char* stored, const char* password, const std::atomic<bool>* stop) {
  Parsed p;
  // An empty password is refused before the costly derivation.
  if (!password || !password[0] || !Parse(stored, &p)) return 0;
  unsigned char digest[kDigestBytes];
  if (!Derive(password, p.salt, p.rounds, digest, stop)) return 0;
  int same = CRYPTO_memcmp(digest, p.digest, kDigestBytes) == 0;
  OPENSSL_cleanse(digest, sizeof digest);
  return same;
}

// A malformed stored text counts as not set.
int WebPwd_AnySet() { return WebPwd_IsHash(WebPwd_Hashes[0]) || WebPwd_IsHash(WebPwd_Hashes[1]); }

int WebPwd_Check(const char* password) {
  // Both are computed, so the time taken does not tell which one matched.
  int first = WebPwd_Matches(WebPwd_Hashes[0], password);
  int second = WebPwd_Matches(WebPwd_Hashes[1], password);
  return first | second;
}
