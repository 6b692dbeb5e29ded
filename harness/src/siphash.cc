/*
 * Implements SipHash-1-3. Bytes gather little-endian into a 64-bit tail, and each full group of
 * eight passes through one round. finish mixes in the length and runs three more rounds on a copy
 * of the state. Every write goes byte by byte through write_u8, so how the input is split never
 * changes the result.
 */
#include "siphash.h"

#include <bit>

namespace harness {
namespace {

// Holds references, so sip_round changes the lanes it is handed in place.
struct Lanes {
  std::uint64_t& v0;
  std::uint64_t& v1;
  std::uint64_t& v2;
  std::uint64_t& v3;
};

void sip_round(Lanes v) {
  v.v0 += v.v1;
  v.v1 = std::rotl(v.v1, 13);
  v.v1 ^= v.v0;
  v.v0 = std::rotl(v.v0, 32);
  v.v2 += v.v3;
  v.v3 = std::rotl(v.v3, 16);
  v.v3 ^= v.v2;
  v.v0 += v.v3;
  v.v3 = std::rotl(v.v3, 21);
  v.v3 ^= v.v0;
  v.v2 += v.v1;
  v.v1 = std::rotl(v.v1, 17);
  v.v1 ^= v.v2;
  v.v2 = std::rotl(v.v2, 32);
}

}  // namespace

void SipHasher13::absorb_word(std::uint64_t word) {
  state_.v3 ^= word;
  sip_round({state_.v0, state_.v1, state_.v2, state_.v3});  // one compression round
  state_.v0 ^= word;
}

void SipHasher13::write_u8(std::uint8_t value) {
  // Byte n of a word lands in bits 8n to 8n+7, so the word is little-endian whatever the host byte
  // order.
  tail_ |= std::uint64_t{value} << (8 * tail_length_);
  ++tail_length_;
  ++total_length_;
  if (tail_length_ == 8) {
    absorb_word(tail_);
    tail_ = 0;
    tail_length_ = 0;
  }
}

void SipHasher13::write(std::span<const std::uint8_t> bytes) {
  for (std::uint8_t byte : bytes) {
    write_u8(byte);
  }
}

void SipHasher13::write(std::string_view bytes) {
  for (char c : bytes) {
    write_u8(static_cast<std::uint8_t>(c));
  }
}

void SipHasher13::write_u64(std::uint64_t value) {
  for (int i = 0; i < 8; ++i) {
    write_u8(static_cast<std::uint8_t>(value >> (8 * i)));
  }
}

std::uint64_t SipHasher13::finish() const {
  State s = state_;
  // v refers to the copy s, so finish leaves state_ untouched and writing can continue.
  Lanes v{s.v0, s.v1, s.v2, s.v3};
  // The last word carries the remaining bytes and the length's low byte in its top byte.
  const std::uint64_t last = tail_ | ((total_length_ & 0xff) << 56);
  s.v3 ^= last;
  sip_round(v);
  s.v0 ^= last;
  s.v2 ^= 0xff;
  for (int i = 0; i < 3; ++i) {  // three finalization rounds
    sip_round(v);
  }
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::uint64_t siphash13(std::span<const std::uint8_t> bytes) {
  SipHasher13 hasher;
  hasher.write(bytes);
  return hasher.finish();
}

std::uint64_t siphash13(std::string_view bytes) {
  SipHasher13 hasher;
  hasher.write(bytes);
  return hasher.finish();
}

}  // namespace harness
