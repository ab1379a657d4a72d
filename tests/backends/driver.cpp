// What every Driver does alike.
#include "driver.h"

#include <gtest/gtest.h>

namespace ZembraFunctions::testing::backends {

// Polls up to 40 looks with 50 ms of loop after each, so a check that never passes fails after
// about two seconds.
bool Driver::Shows(const std::string& name, const std::function<bool(const Shown&)>& check, Shown* shown) {
  Shown look;
  for (int attempt = 0; attempt < 40; ++attempt) {
    look = Look();
    if (check(look)) {
      if (shown) *shown = std::move(look);
      return true;
    }
    Serve(std::chrono::milliseconds(50), [] { return false; });
  }
  // The shot is saved before the move below, which may leave it empty.
  ADD_FAILURE() << name << " not seen; screenshot in " << look.shot.Save(Name() + "_" + name);
  if (shown) *shown = std::move(look);
  return false;
}

}  // namespace ZembraFunctions::testing::backends
