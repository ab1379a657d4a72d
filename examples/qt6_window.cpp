// The control in a Qt 6 window: resizable, a left click steps through the views, a right
// click offers the band counts. Closes with the window.
#include <ZembraFunctions/host/qt6/qt.h>

#include <QApplication>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "example_view.h"

int main(int argc, char** argv) {
  // Qt stops the program when it finds no display; say why first.
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) {
    std::fprintf(stderr, "zf-example-qt6: no display (DISPLAY or WAYLAND_DISPLAY is not set)\n");
    return 1;
  }
  QApplication app(argc, argv);
  try {
    namespace qt = ZembraFunctions::host::qt;
    qt::MessageLoop loop;  // timers and repaints on Qt's event loop
    ZembraFunctions::examples::ExampleView view;
    // Parents before children, so each child leaves its parent before the parent goes.
    QWidget window;
    QVBoxLayout layout(&window);
    layout.setContentsMargins(0, 0, 0, 0);
    qt::ControlWidget widget(view);  // a QWidget, for any layout
    layout.addWidget(&widget);
    // The gradient follows the size: set the mode up again whenever it changes.
    const ZembraFunctions::host::Subscription refit =
        widget.SizeChanged.Subscribe([&](ZembraFunctions::host::UserControl&) { view.Refit(); });
    window.setWindowTitle("ZembraFunctions Qt 6 example");
    window.resize(640, 200);
    window.show();
    view.Run();
    loop.Run();  // QApplication::exec: ends when the last window closes
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zf-example-qt6: %s\n", e.what());
    return 1;
  }
}
