// The control live in a Qt 6 window for bench/backend_live_cpu.sh, fed by live_view.h.
// Usage: zf-qt6-live [--view spectrum|scope] [--size WIDTHxHEIGHT]
#include <ZembraFunctions/host/qt6/qt.h>

#include <QApplication>
#include <QVBoxLayout>

#include <cstdio>

#include "live_view.h"

namespace zf = ZembraFunctions;
using ZembraFunctions::bench::LiveView;

int main(int argc, char** argv) {
  ZembraFunctions::bench::LiveOptions options;
  // Parsed before QApplication exists, so bad options exit with 2 even where no display can be
  // opened.
  if (!ZembraFunctions::bench::ParseLiveOptions(argc, argv, options)) return 2;
  QApplication app(argc, argv);
  zf::host::qt::MessageLoop loop;
  LiveView view(options.mode);
  QWidget window;
  QVBoxLayout layout(&window);
  layout.setContentsMargins(0, 0, 0, 0);
  // Declared after window, so it is destroyed first and leaves its parent's child list; otherwise
  // window's destructor would delete this stack object.
  zf::host::qt::ControlWidget widget(view);
  layout.addWidget(&widget);
  // Subscribed before resize and show, so that size changes they cause also reach Refit.
  const zf::host::Subscription refit =
      widget.SizeChanged.Subscribe([&](zf::host::UserControl&) { view.Refit(); });
  window.setWindowTitle("zf-qt6-live");
  window.resize(options.width, options.height);
  window.show();
  view.Run();
  loop.Run();
}
