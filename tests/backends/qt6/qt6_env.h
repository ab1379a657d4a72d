// What the in-process Qt tests share: a private X server with a QApplication on it (one per
// test process, never with GTK in it), and a fixture with a Qt message loop and helpers to
// wait, show widgets and click them through the server.
#pragma once

#include <gtest/gtest.h>

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backends/support/xvfb.h"
#include <ZembraFunctions/host/qt6/qt.h>

namespace ZembraFunctions::testing {

// Starts Xvfb and a QApplication on it (xcb) before the first test, and ends both after
// the last. extra_env ("NAME=value") is set first, e.g. QT_SCALE_FACTOR=2. Each test
// program registers one: ::testing::AddGlobalTestEnvironment(new QtOnXvfb(...)).
class QtOnXvfb : public ::testing::Environment {
 public:
  explicit QtOnXvfb(std::vector<std::string> extra_env = {}, int depth = 24)
      : extra_env_(std::move(extra_env)), depth_(depth) {}
  void SetUp() override;
  void TearDown() override;

 private:
  std::vector<std::string> extra_env_;
  int depth_;
};

const Xvfb& TestServer();

// Owns a widget until Qt does: deletes it unless its parent (or anyone) already did.
template <typename W>
class Owned {
 public:
  template <typename... Args>
  explicit Owned(Args&&... args) : widget_(std::make_unique<W>(std::forward<Args>(args)...).release()) {}
  Owned(Owned&&) = default;
  Owned& operator=(Owned&&) = default;
  ~Owned() { Reset(); }

  W* get() const { return widget_.data(); }
  W* operator->() const { return widget_.data(); }
  W& operator*() const { return *widget_; }
  void Reset() { std::unique_ptr<W>(widget_.data()).reset(), widget_.clear(); }

 private:
  QPointer<W> widget_;
};

class QtTest : public ::testing::Test {
 protected:
  QtTest();
  ~QtTest() override;

  // Runs the loop until done() holds; false if it did not within the limit.
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Runs the loop for a while, to see that something does not happen.
  void PumpFor(std::chrono::milliseconds time) {
    PumpUntil([] { return false; }, time);
  }

  // A top-level window whose whole area is the widget, shown at the given logical size;
  // waits until it is exposed at that size. The window takes the widget as its child, and
  // the fixture deletes the window unless a test did.
  QWidget* ShowInWindow(QWidget* widget, int width, int height);
  // Where a point of the widget is on the screen, in the server's pixels.
  QPoint OnScreen(const QWidget* widget, int x, int y) const;

  // Sends a real click (press and release) through the X server at a point of the widget,
  // in its logical pixels.
  void Click(QWidget* widget, int x, int y, int button);
  // Runs xdotool with the arguments on the test's display.
  void Xdotool(const std::vector<std::string>& args);

  std::unique_ptr<host::qt::MessageLoop> loop_;
  std::vector<Owned<QWidget>> windows_;
};

}  // namespace ZembraFunctions::testing
