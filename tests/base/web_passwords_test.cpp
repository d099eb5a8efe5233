// The web passwords' salted hashes: PBKDF2-HMAC-SHA256 as Python's hashlib
// computes it, and what counts as a match.
#include "base/web_passwords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "py_process.h"

namespace {
// The fields of a stored hash: rounds, salt and digest.
std::vector<std::string> Fields(const char* hash) {
  std::vector<std::string> f;
  std::string s = hash;
  size_t start = 0, pos;
  while ((pos = s.find('$', start)) != std::string::npos) f.push_back(s.substr(start, pos - start)), start = pos + 1;
  // No '$' follows the digest, so the last field is added after the loop.
  f.push_back(s.substr(start));
  return f;
}
}  // namespace

TEST(WebPasswords, HashIsPbkdf2AsPythonComputesIt) {
  char hash[WEB_PWD_HASH_SIZE], other[WEB_PWD_HASH_SIZE];
  ASSERT_EQ(WebPwd_MakeHash("pässword 1", hash, 1500), 1);
  ASSERT_EQ(WebPwd_MakeHash("pässword 1", other, 1500), 1);
  EXPECT_STRNE(hash, other);  // a fresh salt each time
  std::vector<std::string> f = Fields(hash);
  ASSERT_EQ(f.size(), 4u) << hash;
  EXPECT_EQ(f[0], "pbkdf2-sha256");
  EXPECT_EQ(f[1], "1500");
  EXPECT_EQ(f[2].size(), 32u);
  // Python computes the digest from the same password, salt and rounds, so the check does not rest
  // on the code under test.
  PyProcess py({"python3", "-u", XUT_SOURCE_DIR "/tests/base/pbkdf2_check.py", "pässword 1", f[2], f[1]});
  EXPECT_EQ(py.ReadLine(20000), f[3]);

  EXPECT_EQ(WebPwd_Matches(hash, "pässword 1"), 1);
  EXPECT_EQ(WebPwd_Matches(hash, "pässword 2"), 0);
  EXPECT_EQ(WebPwd_Matches(hash, ""), 0);
  // With the stop flag already set, even the right password gives 0, so 0 does not prove that a
  // password is wrong.
  const std::atomic<bool> stop{true};
  EXPECT_EQ(WebPwd_Matches(hash, "pässword 1", &stop), 0) << "given up";
  std::string altered = hash;
  // Picks a digit that differs from the last one, so the digest surely changes.
  altered.back() = altered.back() == '0' ? '1' : '0';
  EXPECT_EQ(WebPwd_Matches(altered.c_str(), "pässword 1"), 0);
  // Neither plain text nor a hash with an unacceptable round count passes: 99999999 is too many.
  // The 999 entry also has a digest of just two digits.
  for (const char* bad : {"", "pässword 1", "pbkdf2-sha256$999$00000000000000000000000000000000$00",
                          "pbkdf2-sha256$99999999$00000000000000000000000000000000$"
                          "0000000000000000000000000000000000000000000000000000000000000000"})
    EXPECT_EQ(WebPwd_IsHash(bad), 0) << bad;
  EXPECT_EQ(WebPwd_MakeHash("", hash), 1);
  EXPECT_STREQ(hash, "");

  // A zero first byte marks a place as unset. The password sits in the second place, so the check
  // must look beyond the unset first one.
  WebPwd_Hashes[0][0] = 0;
  ASSERT_EQ(WebPwd_MakeHash("two", WebPwd_Hashes[1], 1000), 1);
  EXPECT_EQ(WebPwd_AnySet(), 1);
  EXPECT_EQ(WebPwd_Check("two"), 1);
  EXPECT_EQ(WebPwd_Check("one"), 0);
  WebPwd_Hashes[1][0] = 0;
  EXPECT_EQ(WebPwd_AnySet(), 0);
}
