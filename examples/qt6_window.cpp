// The control in a Qt 6 window, fed a generated signal through the analyser: resizable, a
// left click steps through the views, a right click offers the band counts. Closes with the
// window.
#include <ZembraFunctions/host/qt6/visualization_widget.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "example_signal.h"

int main(int argc, char** argv) {
  // Qt stops the program when it finds no display; say why first.
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) {
    std::fprintf(stderr, "zf-example-qt6: no display (DISPLAY or WAYLAND_DISPLAY is not set)\n");
    return 1;
  }
  QApplication app(argc, argv);
  try {
    ZembraFunctions::host::qt::VisualizationWidget widget;  // a QWidget, for any layout
    widget.setForegroundColor(QColor(64, 200, 255));
    widget.setBackgroundColor(QColor(16, 16, 24));
    ZembraFunctions::analysis::Analyser& analyser = widget.makeAnalyser(44100, 2);
    // The sound arrives as from an audio thread: what has played since the last time.
    ZembraFunctions::examples::SignalBlocks sound(44100);
    QElapsedTimer clock;
    QTimer audio;
    QObject::connect(&audio, &QTimer::timeout, [&] { analyser.Push(sound.Until(clock.elapsed() / 1000.0)); });
    clock.start();
    audio.start(10);
    widget.setWindowTitle("ZembraFunctions Qt 6 example");
    widget.resize(640, 200);
    widget.show();
    return app.exec();  // ends when the window closes
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zf-example-qt6: %s\n", e.what());
    return 1;
  }
}
