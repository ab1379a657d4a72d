// VisualizationWidget on a private X server: a QObject of its own class, its properties'
// NOTIFY signals, refused values, the band count shared by every widget and menu, clicks,
// size, grab() against the screen, analysers, and the loop it makes when none runs.
#include <QMenu>
#include <QSignalSpy>
#include <QWindow>

#include <array>
#include <string>
#include <vector>

#include "qt6_env.h"
#include <ZembraFunctions/host/qt6/visualization_widget.h>

namespace ZembraFunctions::testing {
namespace {

// Drives VisualizationWidget as a program and a user would: through its properties and signals,
// and through clicks sent by the X server, which the widget sees once the loop is pumped. Tests
// get widgets from Make, put them in windows with ShowInWindow, act, then pump until a signal spy
// or a paint counter shows the result. The band count is shared by the whole process, so the
// fixture puts it back after a test. The environment registered here must exist before any fixture
// is built, because QtTest's constructor throws without a QApplication.
const auto* const screen = ::testing::AddGlobalTestEnvironment(new QtOnXvfb);

using host::qt::ControlWidget;
using host::qt::VisualizationWidget;
using View = VisualizationWidget::View;
using Scale = VisualizationWidget::FrequencyScale;

// A control that feeds itself the same falling spectrum every frame, so that each frame
// after the first shows the same bars and peaks.
class FixedSpectrum final : public Visualization {
 public:
  // Subscribes Feed before Start, so that a request for data finds a handler from the beginning.
  // The values fall smoothly: bin 0 is 0.5, bin 4 is 0.25 and bin 12 is 0.125.
  FixedSpectrum() {
    SpectrumUpdateRequired += {this, &FixedSpectrum::Feed};
    for (int i = 0; i < SPECTRUM_BINS; ++i) bins_[i] = 0.5f / (1.0f + static_cast<float>(i) / 4.0f);
    Start();
  }

 private:
  // Passes the same unchanging array for both arguments, which keeps a frame independent of when
  // it is painted.
  void Feed() { UpdateSpectrumData(bins_, bins_); }
  std::array<float, SPECTRUM_BINS> bins_{};
};

// Qt's warnings while it lives.
class Warnings {
 public:
  // Installing returns the handler in place before, which the destructor needs. Two of these must
  // not overlap: the inner one would take over sink_ and leave it null for the outer.
  Warnings() : previous_(qInstallMessageHandler(&Warnings::Handle)) { sink_ = &seen_; }
  // Puts the old handler back before clearing sink_, so that no message is written to a vector
  // about to go.
  ~Warnings() {
    qInstallMessageHandler(previous_);
    sink_ = nullptr;
  }
  const std::vector<std::string>& Seen() const { return seen_; }

 private:
  // Keeps warnings and swallows other message types; nothing is passed on to the previous handler
  // meanwhile.
  static void Handle(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (sink_ && type == QtWarningMsg) sink_->push_back(message.toStdString());
  }
  // Static because Qt takes a plain function pointer as handler, which cannot carry an object with
  // it.
  static inline std::vector<std::string>* sink_ = nullptr;
  std::vector<std::string> seen_;
  QtMessageHandler previous_;
};

// Adds the widgets' ownership to QtTest. Its members go before the base's windows, so a widget
// leaves its window before that window is deleted.
class QtFaceTest : public QtTest {
 protected:
  // Setting the count on one widget is enough, since it is shared. The widgets still exist while
  // this body runs. A front widget that a test deleted reads as null, and then nothing is reset.
  ~QtFaceTest() override {
    // The count is the process's: the next test starts from the usual one.
    if (auto* any = widgets_.empty() ? nullptr : widgets_.front().get()) any->setBandCount(128);
  }

  // The pointer stays good when the vector grows, because the vector holds owners and the widget
  // itself is on the heap.
  VisualizationWidget* Make() { return widgets_.emplace_back().get(); }

  // Waits until the control has painted a frame at its size with the widget showing.
  bool Painted(VisualizationWidget* widget) {
    // Paints before this call do not count. The subscription is declared after the counter and
    // ends first, so the lambda never refers to a dead variable. Gives false if two paints do not
    // come within PumpUntil's limit.
    int paints = 0;
    const host::Subscription counted = widget->control()->Paint.Subscribe(
        host::Delegate<void(host::UserControl&, host::PaintEventArgs&)>([&](host::UserControl&, host::PaintEventArgs&) { ++paints; }));
    return PumpUntil([&] { return paints >= 2; });
  }

  std::vector<Owned<VisualizationWidget>> widgets_;
};

TEST_F(QtFaceTest, IsAQObjectOfItsOwnClass) {
  VisualizationWidget* widget = Make();
  QWidget* plain = widget;
  // The name comes from the class's own meta-object; without one, the base class's name would show
  // here and qobject_cast could not tell the two apart.
  EXPECT_STREQ(plain->metaObject()->className(), "ZembraFunctions::host::qt::VisualizationWidget");
  EXPECT_EQ(qobject_cast<VisualizationWidget*>(plain), widget);
  EXPECT_EQ(qobject_cast<VisualizationWidget*>(widget->controlWidget()), nullptr);
  ASSERT_NE(widget->control(), nullptr);
  EXPECT_EQ(widget->controlWidget()->Control(), widget->control());
  EXPECT_EQ(widget->controlWidget()->parentWidget(), widget);
}

TEST_F(QtFaceTest, EachPropertyNotifiesOnceWhenItChangesAndReadsBack) {
  VisualizationWidget* widget = Make();
  // The cases run in order on one widget, so each value must differ from the one in place by then.
  // Starting with bandCount 128, for example, would give no signal and fail.
  const struct {
    const char* property;
    QVariant value;
  } cases[] = {
      {"view", QVariant::fromValue(View::Scope)},
      {"view", QVariant::fromValue(View::Nothing)},
      {"bandCount", 32},
      {"bandCount", 512},
      {"foregroundColor", QColor(64, 200, 255)},
      {"foregroundColor", QColor(10, 20, 30, 128)},
      {"backgroundColor", QColor(16, 16, 24)},
      {"frequencyScale", QVariant::fromValue(Scale::Linear)},
  };
  const QMetaObject* meta = widget->metaObject();
  for (const auto& c : cases) {
    const QMetaProperty property = meta->property(meta->indexOfProperty(c.property));
    ASSERT_TRUE(property.isValid() && property.hasNotifySignal()) << c.property;
    // A new spy for each case, so its count starts from zero.
    QSignalSpy spy(widget, property.notifySignal());
    ASSERT_TRUE(widget->setProperty(c.property, c.value)) << c.property;
    ASSERT_EQ(spy.count(), 1) << c.property << " = " << c.value.toString().toStdString();
    EXPECT_EQ(spy.at(0).at(0), c.value) << c.property << ": the signal carries the new value";
    EXPECT_EQ(widget->property(c.property), c.value) << c.property;
    widget->setProperty(c.property, c.value);
    EXPECT_EQ(spy.count(), 1) << c.property << ": the same value again is no change";
  }
  // The control has what the properties say.
  EXPECT_EQ(widget->control()->VisualizationType(), Visualization::VisualizationTypes::NOTHING);
  // QColor takes alpha last and FromArgb takes it first: (10, 20, 30, 128) becomes (128, 10, 20,
  // 30).
  EXPECT_EQ(widget->control()->ForeColor(), host::Color::FromArgb(128, 10, 20, 30));
  EXPECT_EQ(widget->control()->BackColor(), host::Color::FromArgb(16, 16, 24));
}

TEST_F(QtFaceTest, RefusedValuesWarnAndChangeNothing) {
  VisualizationWidget* widget = Make();
  // A known colour other than black, so that an invalid QColor let through would show in the check
  // at the end.
  widget->setForegroundColor(QColor(1, 2, 3));
  const struct {
    const char* property;
    QVariant value;
    const char* warning;
  } cases[] = {
      {"bandCount", 100, "100 bands is not a count the menu offers"},
      {"bandCount", 0, "0 bands"},
      {"bandCount", -8, "-8 bands"},
      {"bandCount", 1024, "1024 bands"},
      {"bandCount", 4, "4 bands"},
      {"foregroundColor", QColor(), "invalid colour for foregroundColor"},
      {"backgroundColor", QColor(), "invalid colour for backgroundColor"},
      {"view", 7, "7 is not a view"},
      {"view", -1, "-1 is not a view"},
      {"frequencyScale", 2, "2 is not a frequency scale"},
  };
  const QMetaObject* meta = widget->metaObject();
  for (const auto& c : cases) {
    const QMetaProperty property = meta->property(meta->indexOfProperty(c.property));
    const QVariant before = widget->property(c.property);
    QSignalSpy spy(widget, property.notifySignal());
    // Made anew for each case and after the old value is read, so the one warning expected belongs
    // to this write alone.
    Warnings warnings;
    widget->setProperty(c.property, c.value);
    EXPECT_EQ(spy.count(), 0) << c.property << " = " << c.value.toString().toStdString();
    EXPECT_EQ(widget->property(c.property), before) << c.property << " = " << c.value.toString().toStdString();
    // Must stop the test on failure, because the next lines read the first entry.
    ASSERT_EQ(warnings.Seen().size(), 1u) << c.property << " = " << c.value.toString().toStdString();
    EXPECT_NE(warnings.Seen()[0].find(c.warning), std::string::npos) << warnings.Seen()[0];
    EXPECT_NE(warnings.Seen()[0].find("VisualizationWidget"), std::string::npos) << warnings.Seen()[0];
  }
  EXPECT_EQ(widget->control()->ForeColor(), host::Color::FromArgb(1, 2, 3));
  EXPECT_EQ(Visualization::VisualizationTypes::SPECTRUM, widget->control()->VisualizationType());
}

TEST_F(QtFaceTest, ABandCountSetOnOneWidgetNotifiesEveryWidget) {
  VisualizationWidget* a = Make();
  VisualizationWidget* b = Make();
  QSignalSpy on_a(a, &VisualizationWidget::bandCountChanged), on_b(b, &VisualizationWidget::bandCountChanged);
  a->setBandCount(64);
  ASSERT_EQ(on_a.count(), 1);
  ASSERT_EQ(on_b.count(), 1);
  EXPECT_EQ(on_b.at(0).at(0).toInt(), 64);
  EXPECT_EQ(b->bandCount(), 64);
  // At 64 bands the hint is 5 pixels a band, 64 * 5 = 320; at 128 it is 3 pixels a band, 128 * 3 =
  // 384.
  EXPECT_EQ(b->sizeHint(), QSize(320, 100)) << "the natural width follows the count";
  b->setBandCount(128);
  EXPECT_EQ(b->sizeHint(), QSize(384, 100)) << "128 bands of 3 pixels";
  EXPECT_EQ(on_a.count(), 2);
}

class QtFaceMenuTest : public QtFaceTest {
 protected:
  // Right-clicks the widget and picks the menu's item through the X server.
  void PickFromMenu(QWidget* shown, ControlWidget& widget, int index) {
    Click(shown, 20, 20, 3);
    // The menu object can exist before its window is on the server, and a click sent then would
    // miss it. A failure here returns from this helper but does not stop the calling test.
    ASSERT_TRUE(PumpUntil([&] { return widget.OpenMenu() && widget.OpenMenu()->windowHandle() &&
                                       widget.OpenMenu()->windowHandle()->isExposed(); }))
        << "no menu showed";
    QMenu& menu = *widget.OpenMenu();
    // The item's box is in the menu's own coordinates, which is what Click expects when given the
    // menu.
    const QRect box = menu.actionGeometry(menu.actions().at(index));
    Click(&menu, box.center().x(), box.center().y(), 1);
  }
};

TEST_F(QtFaceMenuTest, APickInAnyWidgetsMenuNotifiesEveryWidget) {
  VisualizationWidget* a = Make();
  VisualizationWidget* b = Make();
  ShowInWindow(a, 200, 60);
  QSignalSpy on_a(a, &VisualizationWidget::bandCountChanged), on_b(b, &VisualizationWidget::bandCountChanged);
  // Item 6 is 512 bands, and item 0 in the next test is 8, as when the count doubles from row to
  // row: 8 * 2^6 = 512. Widget b is never shown, so its signal cannot depend on a paint.
  PickFromMenu(a, *a->controlWidget(), 6);
  ASSERT_TRUE(PumpUntil([&] { return on_a.count() == 1 && on_b.count() == 1; }));
  EXPECT_EQ(on_b.at(0).at(0).toInt(), 512);
  EXPECT_EQ(b->bandCount(), 512);
  // Leaves time for a second signal to arrive, which the wait above would not notice.
  PumpFor(std::chrono::milliseconds(200));
  EXPECT_EQ(on_b.count(), 1) << "one pick, one signal";
}

TEST_F(QtFaceMenuTest, APickInAPlainControlsMenuNotifiesAtTheNextFrame) {
  // A control no widget of this kind shows; the widget learns of its pick when it paints.
  Visualization plain;
  // Declared after the control, so it is destroyed before the control it shows.
  Owned<ControlWidget> shown_plain(plain);
  ShowInWindow(shown_plain.get(), 200, 60);
  VisualizationWidget* widget = Make();
  QWidget* window = ShowInWindow(widget, 200, 60);
  // Clear of the plain control's window.
  window->move(0, 300);
  // The move goes through the X server and takes effect later; clicking earlier could hit the
  // wrong window.
  ASSERT_TRUE(PumpUntil([&] { return widget->mapToGlobal(QPoint(0, 0)).y() >= 300; }));
  QSignalSpy spy(widget, &VisualizationWidget::bandCountChanged);
  PickFromMenu(shown_plain.get(), *shown_plain, 0);
  ASSERT_TRUE(PumpUntil([&] { return spy.count() == 1; })) << "the widget was not told of the pick";
  EXPECT_EQ(spy.at(0).at(0).toInt(), 8);
}

TEST_F(QtFaceTest, ALeftClickChangesTheViewAndIsSignalledAfterIt) {
  VisualizationWidget* widget = Make();
  ShowInWindow(widget, 200, 80);
  std::vector<std::string> order;
  // Both slots write to one list, which records the order between two signals; separate spies
  // could not show it.
  QObject::connect(widget, &VisualizationWidget::viewChanged, [&](View) { order.push_back("view"); });
  QObject::connect(widget, &VisualizationWidget::clicked, [&](Qt::MouseButton, QPoint) { order.push_back("click"); });
  QSignalSpy views(widget, &VisualizationWidget::viewChanged), clicks(widget, &VisualizationWidget::clicked);
  Click(widget, 30, 40, 1);
  // Waiting for the click is enough, as the view's signal must already have come by then.
  ASSERT_TRUE(PumpUntil([&] { return clicks.count() == 1; }));
  ASSERT_EQ(views.count(), 1);
  EXPECT_EQ(views.at(0).at(0).value<View>(), View::Scope);
  EXPECT_EQ(widget->view(), View::Scope);
  EXPECT_EQ(clicks.at(0).at(0).value<Qt::MouseButton>(), Qt::LeftButton);
  EXPECT_EQ(clicks.at(0).at(1).toPoint(), QPoint(30, 40));
  EXPECT_EQ(order, (std::vector<std::string>{"view", "click"}));
  Click(widget, 30, 40, 2);
  ASSERT_TRUE(PumpUntil([&] { return clicks.count() == 2; }));
  EXPECT_EQ(clicks.at(1).at(0).value<Qt::MouseButton>(), Qt::MiddleButton);
  EXPECT_EQ(views.count(), 1) << "only a left click steps the view";
}

TEST_F(QtFaceTest, ASlotMayDeleteTheWidget) {
  VisualizationWidget* widget = Make();
  ShowInWindow(widget, 200, 80);
  QPointer<VisualizationWidget> watched(widget);
  // Deletes the sender in the middle of its own signal, while the click is still being handled.
  QObject::connect(widget, &VisualizationWidget::viewChanged, widget, [widget] { delete widget; });
  Click(widget, 30, 40, 1);
  ASSERT_TRUE(PumpUntil([&] { return !watched; }));
  // Events still queued for the widget get their chance to run after its deletion. The fixture's
  // owner holds a QPointer, now null, so it does not delete twice.
  PumpFor(std::chrono::milliseconds(200));
}

TEST_F(QtFaceTest, SizeChangedFollowsTheWidgetWithTheControlSetUpForIt) {
  VisualizationWidget* widget = Make();
  // Watches from before the window is shown, so the first resize is caught too.
  QSignalSpy spy(widget, &VisualizationWidget::sizeChanged);
  QWidget* window = ShowInWindow(widget, 200, 80);
  // The count is checked first because last() needs a list that is not empty.
  ASSERT_TRUE(PumpUntil([&] { return spy.count() > 0 && spy.last().at(0).toSize() == QSize(200, 80); }));
  window->resize(300, 90);
  ASSERT_TRUE(PumpUntil([&] { return spy.last().at(0).toSize() == QSize(300, 90); }));
  EXPECT_EQ(widget->control()->Width(), 300);
  EXPECT_EQ(widget->control()->Height(), 90);
}

TEST_F(QtFaceTest, GrabGivesTheFrameTheScreenShows) {
  // The screen and grab() are read at different moments, so the comparison needs a control whose
  // frames do not change in between.
  Owned<VisualizationWidget> owned(std::make_unique<FixedSpectrum>());
  VisualizationWidget* widget = owned.get();
  widget->setForegroundColor(QColor(64, 200, 255));
  widget->setBackgroundColor(QColor(16, 16, 24));
  constexpr int kWidth = 160, kHeight = 60;
  ShowInWindow(widget, kWidth, kHeight);
  ASSERT_TRUE(Painted(widget));
  const Screenshot shot = TestServer().Capture();
  // RGB32 leaves alpha out, so colours alone are compared.
  const QImage grabbed = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(grabbed.size(), QSize(kWidth, kHeight));
  // The loops step one screen pixel for each widget pixel, which holds at a device pixel ratio of
  // 1.
  const QPoint o = OnScreen(widget, 0, 0);
  int differing = 0, background = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const QRgb g = grabbed.pixel(x, y);
      const Rgb s = shot.At(o.x() + x, o.y() + y);
      if (Rgb{qRed(g), qGreen(g), qBlue(g)} != s) ++differing;
      if (s == Rgb{16, 16, 24}) ++background;
    }
  if (differing) {
    const std::string saved = shot.Save("qt_face_grab_screen");
    grabbed.save(QString::fromStdString(saved + ".grab.png"));
    ADD_FAILURE() << differing << " pixels of grab() differ from the screen; saved " << saved << " and .grab.png";
  }
  // Two blank frames would also agree. Of 160 * 60 = 9600 pixels, fewer than 8640 may be
  // background.
  EXPECT_LT(background, kWidth * kHeight * 9 / 10) << "the bars are missing: the frame is mostly background";
  EXPECT_GT(background, 0);
  // The child that shows the control gives the same frame.
  EXPECT_EQ(widget->controlWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32), grabbed);
}

TEST_F(QtFaceTest, GrabBeforeTheFirstFrameIsTheBackColour) {
  VisualizationWidget* widget = Make();
  widget->setBackgroundColor(QColor(200, 100, 0));
  // The widget is never shown, so grab() itself has to produce the picture.
  widget->resize(40, 20);
  const QImage grabbed = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(grabbed.isNull());
  EXPECT_EQ(grabbed.pixel(10, 10), qRgb(200, 100, 0));
}

TEST_F(QtFaceTest, AnAnalyserItMakesShowsTheSoundPushed) {
  VisualizationWidget* widget = Make();
  widget->setBackgroundColor(QColor(0, 0, 0));
  widget->setForegroundColor(QColor(255, 255, 255));
  // The 2 is accepted below with 48000, so it is the 100 that is refused.
  EXPECT_THROW(widget->makeAnalyser(100, 2), std::invalid_argument);
  EXPECT_EQ(widget->analyser(), nullptr) << "a refused analyser leaves none";
  analysis::Analyser& analyser = widget->makeAnalyser(48000, 2);
  EXPECT_EQ(widget->analyser(), &analyser);
  ShowInWindow(widget, 256, 80);
  // A 1 kHz tone at half scale, both channels, a little more than a window of it.
  std::vector<float> tone(2 * 9600);
  for (std::size_t i = 0; i < tone.size() / 2; ++i)
    tone[2 * i] = tone[2 * i + 1] = 0.5f * static_cast<float>(std::sin(2 * 3.14159265358979 * 1000.0 * double(i) / 48000));
  widget->push(tone);
  // Counts samples per channel: 9600, not the 19200 floats in the vector.
  EXPECT_EQ(analyser.Pushed(), 9600);
  ASSERT_TRUE(Painted(widget));
  const QImage frame = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // The background is black, so a grey value above zero can only come from a bar.
  int lit = 0;
  // Halfway up, where the bars' gradient is half its way from white into the background.
  for (int x = 0; x < frame.width(); ++x) lit += qGray(frame.pixel(x, frame.height() / 2)) > 0;
  EXPECT_GT(lit, 0) << "no bar shows the tone";
  widget->detachAnalyser();
  EXPECT_EQ(widget->analyser(), nullptr);
  widget->push(tone);  // nothing to push into, and no harm
}

TEST_F(QtFaceTest, TheScaleIsTheAttachedAnalysersWhileItLives) {
  VisualizationWidget* widget = Make();
  QSignalSpy spy(widget, &VisualizationWidget::frequencyScaleChanged);
  {
    // Lives in an inner block so that it is destroyed while the widget is still attached to it;
    // the widget must then drop its pointer.
    analysis::Analyser analyser(44100, 2, analysis::FrequencyScale::Linear);
    widget->attachAnalyser(analyser);
    EXPECT_EQ(widget->analyser(), &analyser);
    ASSERT_EQ(spy.count(), 1) << "attaching an analyser on another scale changes the property";
    EXPECT_EQ(spy.at(0).at(0).value<Scale>(), Scale::Linear);
    widget->setFrequencyScale(Scale::Log);
    EXPECT_EQ(analyser.Scale(), analysis::FrequencyScale::Log) << "the property sets the analyser's scale";
    EXPECT_EQ(spy.count(), 2);
  }
  EXPECT_EQ(widget->analyser(), nullptr) << "the analyser went first";
  // The last value set stays with the widget after the analyser is gone.
  EXPECT_EQ(widget->frequencyScale(), Scale::Log);
  widget->setFrequencyScale(Scale::Linear);
  EXPECT_EQ(widget->makeAnalyser(48000, 1).Scale(), analysis::FrequencyScale::Linear)
      << "a made analyser starts at the property's scale";
}

// No loop of the program's: the widget makes one, and it ends with the last widget.
class QtFaceOwnLoopTest : public QtFaceTest {
 protected:
  // The base constructor has already made a loop, so it is dropped here, before a widget exists.
  // PumpUntil then processes Qt's events directly.
  QtFaceOwnLoopTest() { loop_.reset(); }
};

TEST_F(QtFaceOwnLoopTest, AWidgetMakesTheLoopWhenNoneRunsAndItEndsWithTheLast) {
  ASSERT_EQ(host::MessageLoop::Current(), nullptr);
  VisualizationWidget* first = Make();
  host::MessageLoop* made = host::MessageLoop::Current();
  ASSERT_NE(dynamic_cast<host::qt::MessageLoop*>(made), nullptr);
  VisualizationWidget* second = Make();
  EXPECT_EQ(host::MessageLoop::Current(), made) << "one loop for every widget";
  ShowInWindow(second, 100, 40);
  EXPECT_TRUE(Painted(second)) << "the loop it made runs its frames";
  // One widget is left, so the loop has to stay.
  widgets_.front().Reset();
  EXPECT_EQ(host::MessageLoop::Current(), made);
  (void)first;
  widgets_.back().Reset();
  EXPECT_EQ(host::MessageLoop::Current(), nullptr) << "the last widget ended the loop";
  EXPECT_THROW(VisualizationWidget(std::unique_ptr<Visualization>()), std::invalid_argument);
}

}  // namespace
}  // namespace ZembraFunctions::testing
