#pragma once
// A test that cannot run for a missing tool, or for a feature the build left out, skips; under
// CI=true, whose machine has every tool installed and every feature built, it fails instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace test {

inline bool UnderCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

}  // namespace test

// MIRVAL_SKIP_MISSING("what is missing" << ...): ends the test or its SetUp.
#define MIRVAL_SKIP_MISSING(why)                                             \
  do {                                                                       \
    if (::test::UnderCi()) GTEST_FAIL() << why << " (CI=true has them all)"; \
    GTEST_SKIP() << why;                                                     \
  } while (false)
