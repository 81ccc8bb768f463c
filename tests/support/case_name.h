#pragma once
// Names the rows of a table of cases after their `name` field.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace talmir::testsupport {

struct CaseName {
  template <typename Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& row) const {
    return row.param.name;
  }
};

// Prints a row as its name in test output; bring it into the namespace of the
// rows with a using-declaration.
template <typename Row>
  requires requires(const Row& row) { std::string(row.name); }
void PrintTo(const Row& row, std::ostream* out) {
  *out << row.name;
}

}  // namespace talmir::testsupport
