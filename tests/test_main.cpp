#include <gtest/gtest.h>

#include "console/platform/files.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Death tests fork; "threadsafe" re-executes the binary so that a timer
  // thread running in the parent cannot deadlock the child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // No test reads the table of the build tree or of an installed suite
  // unless it names it: the scratch directory alone counts.
  console::platform::files::sharedData = {{}, true};
  return RUN_ALL_TESTS();
}
