// The control without a display: a derived class feeds it, the headless loop drives its
// clock, and the frame is saved as a PNG. Usage: zf-example-headless [OUT.png]
#include <ZembraFunctions/host/headless.h>
#include <ZembraFunctions/version.h>

#include <cstdio>
#include <exception>

#include "example_view.h"

int main(int argc, char** argv) {
  const char* out = argc > 1 ? argv[1] : "spectrum.png";
  try {
    ZembraFunctions::host::headless::MessageLoop loop;  // one per process, before any control
    ZembraFunctions::examples::ExampleView view;
    view.Width(640);
    view.Height(200);
    view.Refit();             // the gradient spans the size set above
    view.Run();               // the 100 ms tick
    loop.AdvanceClock(1000);  // ten ticks: ten repaints requested, peaks sinking
    loop.RunPendingRepaints();
    loop.Presented(view)->SavePng(out);
    std::printf("ZembraFunctions %s: wrote %s\n", ZembraFunctionsVersion(), out);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zf-example-headless: %s\n", e.what());
    return 1;
  }
}
