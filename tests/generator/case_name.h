#pragma once
// Names the rows of a table of cases after their `name` field.

#include <gtest/gtest.h>

#include <string>

namespace talmir::gentest {

struct CaseName {
  template <typename Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& row) const {
    return row.param.name;
  }
};

}  // namespace talmir::gentest
