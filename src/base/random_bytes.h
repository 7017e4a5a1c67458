#pragma once
// Bytes from the kernel's random source (getrandom), for identifiers and file names that must
// not repeat between launches or be guessed by another process.

#include <cstdint>
#include <span>

namespace zv {

// Fills `out`; blocks only until the kernel's pool is first initialised. Thread-safe.
void fillRandomBytes(std::span<uint8_t> out);

}  // namespace zv
