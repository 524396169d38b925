#pragma once

#include <cstdint>

namespace quillon {

// Watches the bytes the link moves, for a monitor of the line. Set only while
// someone watches; it is told, never asked, and must not touch the line itself.
class LineObserver {
 public:
  virtual ~LineObserver() = default;

  // A byte of a frame: written on the line, or held back (the link had failed, the
  // write failed or the line is lost) and only beeped.
  virtual void OnByteSent(std::uint8_t byte, bool written) = 0;

  // A byte read back: the echo of the byte just written, or a reply character.
  // `arrived` is false when none came within the time-outs.
  virtual void OnByteRead(std::uint8_t byte, bool arrived, bool echo) = 0;
};

}  // namespace quillon
