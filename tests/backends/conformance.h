// The table of behaviours every backend runs: the loop and nested runs, timers, invalidate,
// clicks and drags, the band menu and its check marks, size and device scale, hidden and
// minimised windows, handlers' exceptions, and the widget, the control and the loop going
// in either order. Each case is a function of a Driver (driver.h); a backend runs the table
// with its own Driver, a test fixture:
//   ZF_CONFORMANCE_TABLE(Gtk3Conformance, Gtk3Driver);
// and, in a process of its own on a screen with a scale factor of 2,
//   ZF_DEVICE_SCALE_TABLE(Gtk3DeviceScale, Gtk3Driver);
// A case the backend has nothing for is skipped, saying why.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "driver.h"

namespace ZembraFunctions::testing::backends {

struct Case {
  const char* name;
  void (*run)(Driver& driver);
};

// On a screen at a scale factor of 1.
const std::vector<Case>& ConformanceCases();
// On a screen at a scale factor of 2, which the toolkit reads as it starts.
const std::vector<Case>& DeviceScaleCases();

// Any table's case by its name, in test names and failures.
template <typename TableCase>
std::string CaseName(const ::testing::TestParamInfo<TableCase>& info) {
  return info.param.name;
}
inline void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

}  // namespace ZembraFunctions::testing::backends

// A table of cases (each with a name and a run of the Driver) as a parameterised suite on
// the backend's Driver; `setup` is a statement each case runs first.
#define ZF_BACKEND_TABLE_(Suite, DriverClass, CaseType, cases, setup)                                            \
  class Suite : public DriverClass, public ::testing::WithParamInterface<::ZembraFunctions::testing::backends::CaseType> {}; \
  TEST_P(Suite, Conforms) {                                                                                  \
    setup;                                                                                                   \
    GetParam().run(*this);                                                                                   \
  }                                                                                                          \
  INSTANTIATE_TEST_SUITE_P(Table, Suite, ::testing::ValuesIn(::ZembraFunctions::testing::backends::cases()),      \
                           ::ZembraFunctions::testing::backends::CaseName<::ZembraFunctions::testing::backends::CaseType>)

#define ZF_CONFORMANCE_TABLE(Suite, DriverClass) ZF_BACKEND_TABLE_(Suite, DriverClass, Case, ConformanceCases, (void)0)
#define ZF_DEVICE_SCALE_TABLE(Suite, DriverClass) ZF_BACKEND_TABLE_(Suite, DriverClass, Case, DeviceScaleCases, (void)0)
