#include "bridge/handle_table.h"

#include <random>

namespace tarvex {
namespace {

// A bijection of the 32-bit numbers (xor-shifts and odd multipliers are each invertible).
uint32_t Permute(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// Varies per process, so that no fixed number is a live handle in every run.
uint32_t ProcessKey() {
  try {
    std::random_device device;
    return static_cast<uint32_t>(device());
  } catch (...) {
    return 0x5bd1e995U;
  }
}

}  // namespace

PermutedCounter::PermutedCounter() : key_(ProcessKey()) {}

uint32_t PermutedCounter::operator()() {
  // Permute(count) ^ key is 0 for exactly one count; every other number comes once.
  if (count_ == UINT32_MAX) return 0;
  return Permute(++count_) ^ key_;
}

}  // namespace tarvex
