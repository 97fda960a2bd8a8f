#ifndef BASE_FS_SEAL_H_
#define BASE_FS_SEAL_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// SHA-256 and HMAC-SHA-256 (FIPS 180-4, RFC 2104): the seal of Tavrin's journals, which tells a
// journal its own user's runs wrote from any other file put at its name.

namespace base::fs {

/// A SHA-256 digest computed over pieces of data.
class Sha256 {
 public:
  Sha256();
  void add(std::string_view bytes);
  /// The digest of everything added; the object is spent afterwards.
  std::array<std::uint8_t, 32> finish();

 private:
  void block(const std::uint8_t* p);
  std::array<std::uint32_t, 8> h_;
  std::array<std::uint8_t, 64> buf_{};
  std::size_t used_ = 0;
  std::uint64_t length_ = 0;
};

/// HMAC-SHA-256 with the key `key` over pieces of data.
class Hmac {
 public:
  explicit Hmac(std::string_view key);
  void add(std::string_view bytes) { inner_.add(bytes); }
  /// The seal as 64 lower-case hex digits.
  std::string finish_hex();

 private:
  Sha256 inner_;
  std::array<std::uint8_t, 64> outer_key_{};
};

/// `bytes` as lower-case hex digits.
std::string to_hex(std::string_view bytes);

}  // namespace base::fs

#endif  // BASE_FS_SEAL_H_
