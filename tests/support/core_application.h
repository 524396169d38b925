#pragma once

#include <QCoreApplication>

namespace quillon::testing {

// The one QCoreApplication that timers and sockets need, made on first use and kept
// for the rest of the test program.
inline void EnsureCoreApplication() {
  static int argc = 1;
  static char name[] = "quillon-test";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance() == nullptr) {
    static QCoreApplication app(argc, argv);
  }
}

}  // namespace quillon::testing
