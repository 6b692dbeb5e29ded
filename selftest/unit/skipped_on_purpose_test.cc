// Skipped on purpose, in every run: ctest must list this case among the tests that did not
// run, never as passed (e2e/test_skip_reporting.py checks that it does).
#include <gtest/gtest.h>

namespace {

TEST(SkippedOnPurpose, ReachesCtestAsSkipped) {
  GTEST_SKIP() << "shows that a skipped GoogleTest case reaches ctest as skipped";
  ADD_FAILURE() << "a skipped case ran";
}

}  // namespace
