#include <gtest/gtest.h>

#include <clocale>

// The panel takes its locale from the environment, as the Qt program does; the fault
// suite is registered once more under a German locale, whose decimal comma must not
// reach a frame or a text.
int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
