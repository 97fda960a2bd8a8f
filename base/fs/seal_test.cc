#include "base/fs/seal.h"

#include <gtest/gtest.h>

#include <string>

namespace base::fs {
namespace {

std::string sha256_hex(std::string_view bytes) {
  Sha256 s;
  s.add(bytes);
  const auto d = s.finish();
  return to_hex(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()));
}

std::string hmac_hex(std::string_view key, std::string_view data) {
  Hmac h(key);
  h.add(data);
  return h.finish_hex();
}

// The published test vectors (FIPS 180-4 examples, RFC 4231), and pieces of every size: the
// journal is sealed in the pieces it is written in.
TEST(Seal, MatchesThePublishedVectors) {
  EXPECT_EQ("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", sha256_hex(""));
  EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", sha256_hex("abc"));
  EXPECT_EQ("248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
            sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"));
  EXPECT_EQ("cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0",
            sha256_hex(std::string(1000000, 'a')));
  // RFC 4231, cases 1, 2 and 6 (a key longer than a block).
  EXPECT_EQ("b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7",
            hmac_hex(std::string(20, '\x0b'), "Hi There"));
  EXPECT_EQ("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843",
            hmac_hex("Jefe", "what do ya want for nothing?"));
  EXPECT_EQ(
      "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54",
      hmac_hex(std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First"));
  const std::string data(300, 'x');
  for (std::size_t piece : {1u, 3u, 63u, 64u, 65u, 200u}) {
    Hmac h("key");
    for (std::size_t at = 0; at < data.size(); at += piece) h.add(data.substr(at, piece));
    EXPECT_EQ(hmac_hex("key", data), h.finish_hex()) << piece;
  }
}

}  // namespace
}  // namespace base::fs
