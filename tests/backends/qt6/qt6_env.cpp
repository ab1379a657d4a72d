// Qt on a private X server for the in-process tests, and the fixture helpers.
#include "qt6_env.h"

#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

// Fontconfig keeps its caches until the process ends; under LeakSanitizer that is no leak of ours.
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_suppressions() {
  // Qt asks the session bus for accessibility and settings; libdbus and Qt's D-Bus module
  // keep what they read (and what a connection attempt made) for the process's life.
  return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libQt6DBus.so\n";
}

namespace ZembraFunctions::testing {
namespace {

std::unique_ptr<Xvfb> server;
std::unique_ptr<QApplication> application;
std::filesystem::path runtime_dir;

}  // namespace

void QtOnXvfb::SetUp() {
  server = std::make_unique<Xvfb>(1600, 1000, depth_);
  setenv("DISPLAY", server->Display().c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  // The xcb platform on that server, with nothing of the user's session: no theme plugin,
  // no GL probing, one style whose menus look the same everywhere.
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  unsetenv("QT_QPA_PLATFORMTHEME");
  unsetenv("QT_SCALE_FACTOR");
  unsetenv("QT_SCREEN_SCALE_FACTORS");
  setenv("QT_AUTO_SCREEN_SCALE_FACTOR", "0", 1);
  setenv("QT_XCB_GL_INTEGRATION", "none", 1);
  setenv("QT_STYLE_OVERRIDE", "Fusion", 1);
  // No session bus of the user's: the tests read nothing from outside, and accessibility's
  // bridge would otherwise start on whatever bus the environment names.
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  runtime_dir = std::filesystem::temp_directory_path() / ("zf-qt-test-" + std::to_string(getpid()));
  std::filesystem::create_directories(runtime_dir);
  std::filesystem::permissions(runtime_dir, std::filesystem::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", runtime_dir.c_str(), 1);
  for (const std::string& entry : extra_env_) {
    const std::size_t eq = entry.find('=');
    setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
  }
  static int argc = 1;
  static char name[] = "zf-qt-test";
  static char* argv[] = {name, nullptr};
  application = std::make_unique<QApplication>(argc, argv);
  // Windows come and go in every test; the last one closing must not end anything.
  QApplication::setQuitOnLastWindowClosed(false);
}

void QtOnXvfb::TearDown() {
  application.reset();
  server.reset();
  std::filesystem::remove_all(runtime_dir);
}

const Xvfb& TestServer() { return *server; }

QtTest::QtTest() {
  if (!application) throw std::logic_error("no QtOnXvfb environment was registered");
  loop_ = std::make_unique<host::qt::MessageLoop>();
}

QtTest::~QtTest() {
  windows_.clear();
  // What Qt deletes later (its own deleteLater calls) goes before the next test.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  loop_.reset();
}

bool QtTest::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  // A heartbeat, so a blocking iteration returns even when nothing else happens.
  QTimer heartbeat;
  heartbeat.start(5);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool reached = done();
  while (!reached && std::chrono::steady_clock::now() < deadline) {
    if (loop_)
      loop_->Iterate(true);
    else
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    reached = done();
  }
  return reached;
}

QWidget* QtTest::ShowInWindow(QWidget* widget, int width, int height) {
  QWidget* window = windows_.emplace_back().get();
  auto layout = std::make_unique<QVBoxLayout>();
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(widget);
  window->setLayout(layout.release());
  window->resize(width, height);
  window->show();
  EXPECT_TRUE(PumpUntil([&] {
    return window->windowHandle() && window->windowHandle()->isExposed() && widget->width() == width &&
           widget->height() == height;
  })) << "the window did not come up at " << width << "x" << height;
  return window;
}

QPoint QtTest::OnScreen(const QWidget* widget, int x, int y) const {
  const QPoint logical = widget->mapToGlobal(QPoint(x, y));
  const qreal ratio = widget->devicePixelRatioF();
  return QPoint(qRound(logical.x() * ratio), qRound(logical.y() * ratio));
}

void QtTest::Click(QWidget* widget, int x, int y, int button) {
  const QPoint at = OnScreen(widget, x, y);
  Xdotool({"mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", std::to_string(button)});
}

void QtTest::Xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  const Finished done = RunProgram(argv, {"DISPLAY=" + TestServer().Display()});
  ASSERT_EQ(done.exit_code, 0) << done.err;
}

}  // namespace ZembraFunctions::testing
