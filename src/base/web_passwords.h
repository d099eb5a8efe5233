// The web server's two login passwords, kept in the settings file only as
// salted hashes (PBKDF2-HMAC-SHA256), never as the passwords themselves.
#pragma once
#include <atomic>

// Room of a stored hash, "pbkdf2-sha256$<rounds>$<salt hex>$<digest hex>".
constexpr int WEB_PWD_HASH_SIZE = 128;
// Longest password the login form takes.
constexpr int WEB_PWD_MAX_LENGTH = 15;
constexpr int WEB_PWD_ROUNDS = 100000;

// The stored form of password, with a fresh random salt, into out
// (WEB_PWD_HASH_SIZE bytes); an empty password gives an empty text. rounds 0
// means WEB_PWD_ROUNDS. 1 on success.
int WebPwd_MakeHash(const char* password, char* out, int rounds = 0);
// 1 when stored was made from password; the digests are compared in constant time.
// stop (may be null) is looked at every 1000 rounds of the hash: once set, the
// answer is 0 at once.
int WebPwd_Matches(const char* stored, const char* password, const std::atomic<bool>* stop = nullptr);
// 1 when stored has the form of a hash (an empty text is no password).
int WebPwd_IsHash(const char* stored);

// The two hashes of the settings file (section Passwords, keys WebPassword1 and
// WebPassword2); empty when not set.
extern char WebPwd_Hashes[2][WEB_PWD_HASH_SIZE];
// 1 when at least one password is set.
int WebPwd_AnySet();
// 1 when password equals one of the set passwords.
int WebPwd_Check(const char* password);
