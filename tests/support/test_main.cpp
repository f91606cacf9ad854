// The main of every test program: the platform learns the program's names and resources
// first, as the program's own entry does before WinMain.
#include <gtest/gtest.h>

#include "resources/resources.h"

int main(int argc, char** argv) {
  resources::InstallProgram();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
