// The QML module ZembraFunctions under Xvfb (found through QML_IMPORT_PATH, drawn by the
// software scene graph): properties set in QML and read back, the frame on the screen, a
// real click changing the view as its signal says, the band menu, a click whose handler
// threw, and refused values.
#include <QMenu>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "qt6_env.h"
#include <ZembraFunctions/host/qt6/visualization_item.h>

namespace ZembraFunctions::testing {
namespace {

// Loads a QML scene into a QQuickView and checks its VisualizationItem through the C++ getters,
// the values QML keeps, and the pixels on the private X server. The fixture finds the item by
// object name, and the tests check it for null before using it. Clicks come from a separate
// xdotool process, so a handler runs only once the test pumps the Qt event loop afterwards. Signal
// spies and subscriptions are therefore set up before the click they observe.
const auto* const screen = ::testing::AddGlobalTestEnvironment(new QtOnXvfb(
    {std::string("QML_IMPORT_PATH=") + ZF_QT_QML_DIR, "QT_QUICK_BACKEND=software", "QML_DISABLE_DISK_CACHE=1"}));

using host::qt::VisualizationItem;
using View = VisualizationItem::View;

class QtQuickTest : public QtTest {
 protected:
  // Load errors are reported as failures but do not stop the constructor. A scene that did not
  // load leaves item_ null, which a test must check first.
  QtQuickTest() {
    view_ = std::make_unique<QQuickView>();
    view_->setSource(QUrl::fromLocalFile(ZF_QT_QML_FILE));
    for (const QQmlError& error : view_->errors()) ADD_FAILURE() << error.toString().toStdString();
    root_ = view_->rootObject();
    item_ = root_ ? root_->findChild<VisualizationItem*>("vis") : nullptr;
  }
  // The band count is put back while the item still exists, because resetting the view deletes the
  // root and its children. item_ is null here if loading failed or a test deleted the item.
  ~QtQuickTest() override {
    if (item_) item_->setBandCount(128);
    view_.reset();
  }

  // Waits for exposure, not just for show(), since screen positions and real clicks need a window
  // that is on the screen.
  bool Shown() {
    view_->show();
    return PumpUntil([&] { return view_->isExposed(); });
  }
  // Where a point of the item is on the screen.
  QPoint ItemOnScreen(int x, int y) const { return item_->mapToGlobal(QPointF(x, y)).toPoint(); }
  // The button is an X number: 1 is left, 3 is right. The ASSERT leaves only this helper, so the
  // caller carries on after a failed xdotool.
  void ClickItem(int x, int y, int button) {
    const QPoint at = ItemOnScreen(x, y);
    const Finished clicked = RunProgram(
        {"xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", std::to_string(button)},
        {"DISPLAY=" + TestServer().Display()});
    ASSERT_EQ(clicked.exit_code, 0) << clicked.err;
  }

  std::unique_ptr<QQuickView> view_;
  QQuickItem* root_ = nullptr;
  // Belongs to the view's object tree, not to the fixture. Whoever deletes the item early must set
  // this to null, or the destructor would use a dangling pointer.
  VisualizationItem* item_ = nullptr;
};

TEST_F(QtQuickTest, PropertiesSetInQmlReadBack) {
  ASSERT_NE(item_, nullptr) << "import ZembraFunctions gave no Visualization";
  EXPECT_STREQ(item_->metaObject()->className(), "ZembraFunctions::host::qt::VisualizationItem");
  EXPECT_EQ(item_->view(), View::Scope);
  EXPECT_EQ(item_->bandCount(), 64);
  EXPECT_EQ(item_->foregroundColor(), QColor(0x40, 0xc8, 0xff));
  EXPECT_EQ(item_->backgroundColor(), QColor(0x10, 0x10, 0x18));
  EXPECT_EQ(item_->frequencyScale(), VisualizationItem::FrequencyScale::Linear);
  // And QML reads them as it set them.
  const QVariantList read = root_->property("readBack").toList();
  ASSERT_EQ(read.size(), 5);
  EXPECT_EQ(read[0].toInt(), static_cast<int>(View::Scope));
  EXPECT_EQ(read[1].toInt(), 64);
  EXPECT_EQ(read[2].value<QColor>(), QColor(0x40, 0xc8, 0xff));
  EXPECT_EQ(read[3].value<QColor>(), QColor(0x10, 0x10, 0x18));
  EXPECT_EQ(read[4].toInt(), static_cast<int>(VisualizationItem::FrequencyScale::Linear));
  // The item's View and the control's own enum are separate types, so this checks the translation
  // between them.
  EXPECT_EQ(item_->control()->VisualizationType(), Visualization::VisualizationTypes::SCOPE);
}

TEST_F(QtQuickTest, TheFrameShowsOnTheScreenAtTheItemsSize) {
  ASSERT_NE(item_, nullptr);
  int paints = 0;
  // Subscribed before the window shows, so that the first paint counts too.
  const host::Subscription counted = item_->control()->Paint.Subscribe(
      host::Delegate<void(host::UserControl&, host::PaintEventArgs&)>([&](host::UserControl&, host::PaintEventArgs&) { ++paints; }));
  ASSERT_TRUE(Shown());
  ASSERT_TRUE(PumpUntil([&] { return item_->control()->Width() == 300 && item_->control()->Height() == 120; }));
  // One paint could be just the first frame; a second shows that painting goes on.
  EXPECT_TRUE(PumpUntil([&] { return paints >= 2; })) << "the control's frames are not painted while it shows";
  Screenshot shot;
  // Two pixels in from the corner, where the background set in QML is expected.
  const QPoint corner = ItemOnScreen(2, 2);
  EXPECT_TRUE(PumpUntil([&] {
    shot = TestServer().Capture();
    return shot.At(corner.x(), corner.y()) == Rgb{0x10, 0x10, 0x18};
  })) << "the back colour is not on the screen; saved " << shot.Save("qt_quick_frame");
}

TEST_F(QtQuickTest, ARealClickChangesTheViewAsTheSignalSays) {
  ASSERT_NE(item_, nullptr);
  ASSERT_TRUE(Shown());
  QSignalSpy views(item_, &VisualizationItem::viewChanged);
  ClickItem(50, 50, 1);
  ASSERT_TRUE(PumpUntil([&] { return views.count() == 1; })) << "no viewChanged after a left click";
  // First emission, first argument: the view carried by the signal.
  EXPECT_EQ(views.at(0).at(0).value<View>(), View::Nothing) << "Scope steps to Nothing";
  EXPECT_EQ(item_->view(), View::Nothing);
  // QML's handlers saw the same.
  const QVariantList seen = root_->property("views").toList();
  ASSERT_EQ(seen.size(), 1);
  EXPECT_EQ(seen[0].toInt(), static_cast<int>(View::Nothing));
  EXPECT_EQ(root_->property("clicks").toInt(), 1);
}

TEST_F(QtQuickTest, ASlotMayDeleteTheItem) {
  ASSERT_NE(item_, nullptr);
  ASSERT_TRUE(Shown());
  const QPoint at = ItemOnScreen(50, 50);
  // Becomes null by itself when the item is destroyed, so the wait below can watch for the
  // deletion without touching the item.
  QPointer<VisualizationItem> watched(item_);
  // The slot runs directly inside the viewChanged emission, so the item is destroyed while its own
  // click handling is still on the stack. Nothing up that stack may use the item after the signal
  // returns.
  QObject::connect(item_, &VisualizationItem::viewChanged, item_, [this] {
    delete item_;
    item_ = nullptr;
  });
  const Finished clicked = RunProgram({"xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", "1"},
                                      {"DISPLAY=" + TestServer().Display()});
  ASSERT_EQ(clicked.exit_code, 0) << clicked.err;
  ASSERT_TRUE(PumpUntil([&] { return !watched; }));
  PumpFor(std::chrono::milliseconds(300));  // the loop goes on serving the window
}

TEST_F(QtQuickTest, ARightClickOffersTheBandMenuAndAPickIsSignalled) {
  ASSERT_NE(item_, nullptr);
  ASSERT_TRUE(Shown());
  QSignalSpy bands(item_, &VisualizationItem::bandCountChanged);
  ClickItem(50, 50, 3);
  // The menu has no windowHandle() until its native window is created, so that is tested before
  // isExposed(). A click sent before exposure could miss the menu.
  ASSERT_TRUE(PumpUntil([&] { return item_->openMenu() && item_->openMenu()->windowHandle() &&
                                     item_->openMenu()->windowHandle()->isExposed(); }))
      << "no menu showed";
  QMenu& menu = *item_->openMenu();
  ASSERT_EQ(menu.actions().size(), 7);
  // The counts double from 8, so index 3 is 8 << 3 = 64, and index 1, picked below, is 8 << 1 =
  // 16.
  EXPECT_TRUE(menu.actions().at(3)->isChecked()) << "64 bands, as QML set";
  const QRect box = menu.actionGeometry(menu.actions().at(1));
  Click(&menu, box.center().x(), box.center().y(), 1);
  ASSERT_TRUE(PumpUntil([&] { return bands.count() == 1; }));
  EXPECT_EQ(bands.at(0).at(0).toInt(), 16);
}

// A click handler's exception comes out of the loop, and nothing more comes of the click: a
// right click opens no menu and raises no Popup, as in every backend.
TEST_F(QtQuickTest, AThrowingClickHandlerEndsTheClick) {
  ASSERT_NE(item_, nullptr);
  ASSERT_TRUE(Shown());
  Visualization& control = *item_->control();
  ASSERT_NE(control.ContextMenu(), nullptr);
  int popups = 0;
  const host::Subscription count =
      control.ContextMenu()->Popup.Subscribe([&](host::ContextMenu&, const host::EventArgs&) { ++popups; });
  const host::Subscription fail = control.MouseClick.Subscribe(
      [&](host::UserControl&, const host::MouseEventArgs&) { throw std::logic_error("click failed"); });
  ClickItem(50, 50, 3);
  // ClickItem does not run the Qt loop, so the handler throws here, inside the pump. The five
  // seconds are only an upper limit.
  EXPECT_THROW(PumpFor(std::chrono::seconds(5)), std::logic_error);
  // Pumps again so that a Popup or menu still queued behind the exception would have time to
  // appear.
  PumpFor(std::chrono::milliseconds(200));
  EXPECT_EQ(popups, 0) << "Popup came after the click's handler threw";
  EXPECT_EQ(item_->openMenu(), nullptr) << "a menu opened after the click's handler threw";
}

TEST_F(QtQuickTest, RefusedValuesFromQmlWarnAndChangeNothing) {
  ASSERT_NE(item_, nullptr);
  QSignalSpy bands(item_, &VisualizationItem::bandCountChanged), views(item_, &VisualizationItem::viewChanged);
  // Static because a Qt message handler is a plain function pointer, so the lambda cannot capture.
  // Cleared because it outlives a single run of the test.
  static std::vector<std::string> warnings;
  warnings.clear();
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& m) {
    if (type == QtWarningMsg) warnings.push_back(m.toStdString());
  });
  // Evaluated in the root's QML context, where the name vis resolves. The second assignment must
  // still run after the first is refused, which is why two warnings are expected below.
  QQmlExpression assign(qmlContext(root_), root_, "vis.bandCount = 100; vis.view = 7");
  assign.evaluate();
  // Restored before the checks, so later messages go to the usual handler again.
  qInstallMessageHandler(previous);
  EXPECT_FALSE(assign.hasError()) << assign.error().toString().toStdString();
  EXPECT_EQ(item_->bandCount(), 64);
  EXPECT_EQ(item_->view(), View::Scope);
  EXPECT_EQ(bands.count(), 0);
  EXPECT_EQ(views.count(), 0);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("100 bands is not a count the menu offers"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[1].find("7 is not a view"), std::string::npos) << warnings[1];
}

}  // namespace
}  // namespace ZembraFunctions::testing
