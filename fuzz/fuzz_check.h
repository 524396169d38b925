#pragma once

namespace quillon::fuzz {

// Stops the fuzzer where a property fails, in every build type (assert is gone in release).
inline void Check(bool ok) {
  if (!ok) {
    __builtin_trap();
  }
}

}  // namespace quillon::fuzz
