// Connecting an analyser to a control: it feeds both views every frame until the
// connection ends, by its own end or the analyser's, whichever comes first, and never
// touches a control that has died, whoever ended it and from which thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <thread>
#include <vector>

#include <ZembraFunctions/analysis/analyser.h>
#include <ZembraFunctions/host/headless.h>

namespace ZembraFunctions::analysis {
namespace {

constexpr int kRate = 48000;

class Observed : public Visualization {
 public:
  using Visualization::spectrum_data;
  using Visualization::Visualization;
  using Visualization::wave_data;
};

// An analyser holding a second of a full-scale 1 kHz tone, counting the frames it is asked for.
struct Counted {
  Counted() : analyser(std::make_unique<Analyser>(kRate, 1, FrequencyScale::Log, [this] { return ++asked, kRate; })) {
    std::vector<float> tone(kRate);
    for (int n = 0; n < kRate; ++n) tone[n] = static_cast<float>(std::sin(2 * std::numbers::pi * 1000.0 * n / kRate));
    analyser->Push(tone);
  }
  std::atomic<int> asked{0};
  std::unique_ptr<Analyser> analyser;
};

// The 1 kHz tone's band at the control's width and the initial 128 bands.
float ToneBand(const Observed& control, const Analyser& analyser) {
  const double pixel = analyser.Mapping().PixelOf(1000, control.Width(), 128);
  return control.spectrum_data[1][static_cast<std::size_t>(pixel / LayoutOf(control.Width(), 128).band_width)];
}

class ConnectionTest : public ::testing::Test {
 protected:
  std::unique_ptr<Observed> MakeControl(Observed::VisualizationTypes mode = Observed::VisualizationTypes::SPECTRUM) {
    auto control = std::make_unique<Observed>(mode);
    control->Width(300);
    control->Height(50);
    return control;
  }

  host::headless::MessageLoop loop_;
  Counted counted_;
};

TEST_F(ConnectionTest, FeedsBothViewsEveryFrameUntilItEnds) {
  const std::unique_ptr<Observed> control = MakeControl();
  Connection link = counted_.analyser->Connect(*control);
  EXPECT_TRUE(link.Connected());
  loop_.Render(*control);
  EXPECT_EQ(counted_.asked, 1);
  EXPECT_NEAR(ToneBand(*control, *counted_.analyser), 1.0f, 1e-3) << "the tone at full scale";
  control->VisualizationType(Observed::VisualizationTypes::SCOPE);
  loop_.Render(*control);
  EXPECT_EQ(counted_.asked, 2);
  ASSERT_TRUE(control->wave_data);
  EXPECT_EQ(control->wave_data->at(0).size(), 300u);
  EXPECT_NE(control->wave_data->at(0)[299], 0.0f);
  // Moved, it still feeds; ended, it feeds no more.
  Connection moved = std::move(link);
  EXPECT_FALSE(link.Connected());
  loop_.Render(*control);
  EXPECT_EQ(counted_.asked, 3);
  moved.Reset();
  EXPECT_FALSE(moved.Connected());
  loop_.Render(*control);
  control->VisualizationType(Observed::VisualizationTypes::SPECTRUM);
  loop_.Render(*control);
  EXPECT_EQ(counted_.asked, 3);
}

TEST_F(ConnectionTest, EndsWhenTheAnalyserDiesFirst) {
  const std::unique_ptr<Observed> control = MakeControl();
  Connection link = counted_.analyser->Connect(*control);
  Connection other = counted_.analyser->Connect(*control);
  counted_.analyser.reset();
  EXPECT_FALSE(link.Connected());
  EXPECT_FALSE(other.Connected());
  // The control paints on without it; the connections end later with nothing left to do.
  loop_.Render(*control);
  EXPECT_EQ(counted_.asked, 0);
  link.Reset();
}

TEST_F(ConnectionTest, OutlivesAControlThatDiesFirst) {
  std::unique_ptr<Observed> control = MakeControl();
  Connection link = counted_.analyser->Connect(*control);
  loop_.Render(*control);
  control.reset();
  EXPECT_TRUE(link.Connected()) << "a dead control does not end it";
  link.Reset();
  // And the analyser connects to the next control as before.
  const std::unique_ptr<Observed> next = MakeControl();
  const Connection again = counted_.analyser->Connect(*next);
  loop_.Render(*next);
  EXPECT_EQ(counted_.asked, 2);
}

TEST_F(ConnectionTest, NeverTouchesAControlThatAnEarlierHandlerDisposedOrDestroyed) {
  // A handler of the same event, subscribed before the analyser, ends the control in the
  // middle of the frame: the analyser's handler must leave it alone.
  for (const bool destroy : {false, true})
    for (const auto mode : {Observed::VisualizationTypes::SPECTRUM, Observed::VisualizationTypes::SCOPE}) {
      std::unique_ptr<Observed> control = MakeControl(mode);
      const host::Delegate<void()> ender([&] {
        if (destroy)
          control.reset();
        else
          control->Dispose();
      });
      const host::Subscription a = control->SpectrumUpdateRequired.Subscribe(ender);
      const host::Subscription b = control->ScopeUpdateRequired.Subscribe(ender);
      const Connection link = counted_.analyser->Connect(*control);
      const int asked = counted_.asked;
      Observed* const painted = control.get();
      loop_.Render(*painted);
      EXPECT_EQ(counted_.asked, asked) << (destroy ? "destroyed" : "disposed");
    }
}

TEST_F(ConnectionTest, EndingItInAnEarlierHandlerOfTheSameFrameStopsItAtOnce) {
  const std::unique_ptr<Observed> control = MakeControl();
  std::optional<Connection> link;
  const host::Subscription first = control->SpectrumUpdateRequired.Subscribe([&] { link.reset(); });
  link = counted_.analyser->Connect(*control);
  loop_.Render(*control);
  EXPECT_EQ(counted_.asked, 0);
  EXPECT_FALSE(link);
}

TEST_F(ConnectionTest, EndingItFromAnotherThreadWaitsForTheFrameInProgress) {
  // Frames paint on this thread while another ends the connection, then the analyser:
  // once each has returned nothing of it runs, and the frames go on without it.
  for (const bool analyser_first : {false, true}) {
    Counted counted;
    const std::unique_ptr<Observed> control = MakeControl();
    Connection link = counted.analyser->Connect(*control);
    std::atomic<bool> started{false}, ended{false};
    std::thread other([&] {
      while (!started.load()) std::this_thread::yield();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (analyser_first) {
        counted.analyser.reset();
      } else {
        link.Reset();
      }
      ended.store(true);
    });
    int after = -1;
    for (int frame = 0; frame < 100000 && (frame < 20 || !ended.load()); ++frame) {
      loop_.Render(*control);
      started.store(true);
    }
    other.join();
    after = counted.asked.load();
    for (int frame = 0; frame < 5; ++frame) loop_.Render(*control);
    EXPECT_EQ(counted.asked.load(), after) << (analyser_first ? "analyser" : "connection") << " ended";
    EXPECT_GT(after, 0);
  }
}

}  // namespace
}  // namespace ZembraFunctions::analysis
