// SipHash-1-3 with both keys zero: the hash that makes a shuffled order reproducible on every
// machine. Our own, so that the order never depends on a library's choice of hash.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace harness {

// Hashes a byte stream fed in pieces; the result depends only on the concatenated bytes, not
// on how they were split.
class SipHasher13 {
 public:
  void write(std::span<const std::uint8_t> bytes);
  void write(std::string_view bytes);
  void write_u8(std::uint8_t value);
  // Eight bytes, little-endian.
  void write_u64(std::uint64_t value);
  // The hash of everything written so far; the hasher can keep being fed afterwards.
  std::uint64_t finish() const;

 private:
  struct State {
    std::uint64_t v0 = 0x736f6d6570736575ULL;
    std::uint64_t v1 = 0x646f72616e646f6dULL;
    std::uint64_t v2 = 0x6c7967656e657261ULL;
    std::uint64_t v3 = 0x7465646279746573ULL;
  };
  void absorb_word(std::uint64_t word);

  State state_;
  std::uint64_t tail_ = 0;    // bytes not yet forming a whole word, little-endian
  unsigned tail_length_ = 0;  // 0..7
  std::uint64_t total_length_ = 0;
};

std::uint64_t siphash13(std::span<const std::uint8_t> bytes);
std::uint64_t siphash13(std::string_view bytes);

}  // namespace harness
