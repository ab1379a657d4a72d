// The GTK views' capture feed against a private sound server: the capture's changes of state,
// told on its own thread, reach the owner only through the main context it had when it made
// the feed, and never after the feed has gone, even when a hop was already queued. Also run
// under ThreadSanitizer.
#include <gtest/gtest.h>

#include <glib.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "common/gobject/capture_feed.h"
#include "tests/player/player_pulse_server.h"

namespace ZembraFunctions::host::gobject {
namespace {

using namespace std::chrono_literals;
using ZembraFunctions::player::testing::PulseServer;

// A main context of the test's own, the thread-default while it lives, as GTK's is for a view.
class OwnContext {
 public:
  OwnContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
  ~OwnContext() {
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  OwnContext(const OwnContext&) = delete;
  OwnContext& operator=(const OwnContext&) = delete;

  // Dispatches until done holds (false after the time).
  template <typename Done>
  bool Until(Done done, std::chrono::milliseconds within = 10s) {
    const auto end = std::chrono::steady_clock::now() + within;
    while (!done() && std::chrono::steady_clock::now() < end) {
      while (g_main_context_iteration(context_, FALSE)) {
      }
      std::this_thread::sleep_for(5ms);
    }
    return done();
  }
  bool Pending() { return g_main_context_pending(context_); }

 private:
  GMainContext* context_;
};

// What the feed told its owner, and on which thread.
struct Told {
  const std::thread::id owner = std::this_thread::get_id();
  std::vector<zf_capture_state> states;
  std::unique_ptr<CaptureFeed> feed;
  bool other_thread = false;
  bool end_when_told = false;

  static void Changed(gpointer data) {
    auto* told = static_cast<Told*>(data);
    told->other_thread |= std::this_thread::get_id() != told->owner;
    told->states.push_back(told->feed->State());
    if (told->end_when_told) told->feed.reset();
  }
  void Start(const char* source, zf_analyser* analyser) {
    feed = std::make_unique<CaptureFeed>(source, analyser, Changed, this);
  }
};

class CaptureFeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = PulseServer::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    server_ = std::make_unique<PulseServer>();
    env_ = std::make_unique<PulseServer::InProcess>(server_->Env());
    analyser_ = zf_analyser_new(48000, 2);
  }
  void TearDown() override {
    zf_analyser_unref(analyser_);
    env_.reset();
  }

  std::unique_ptr<PulseServer> server_;
  std::unique_ptr<PulseServer::InProcess> env_;
  zf_analyser* analyser_ = nullptr;
};

TEST_F(CaptureFeedTest, ChangesReachTheOwnerThroughItsMainContextOnly) {
  const struct {
    const char* source;
    zf_capture_state reached;
    const char* error;
  } cases[] = {
      {nullptr, ZF_CAPTURE_RECORDING, ""},
      {"zembra_test.monitor", ZF_CAPTURE_RECORDING, ""},
      {"no_such_source", ZF_CAPTURE_FAILED, "the sound server has no source named 'no_such_source'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source ? c.source : "(default)");
    OwnContext context;
    Told told;
    told.Start(c.source, analyser_);
    // Not dispatched, nothing is told, however long the capture has been going.
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(told.states.empty());
    EXPECT_TRUE(context.Pending()) << "the change was not queued on the owner's context";
    ASSERT_TRUE(context.Until([&] { return !told.states.empty() && told.states.back() == c.reached; }));
    EXPECT_FALSE(told.other_thread);
    EXPECT_EQ(told.feed->Error(), c.error);
    if (c.reached == ZF_CAPTURE_RECORDING) {
      EXPECT_TRUE(context.Until([&] { return zf_analyser_pushed(analyser_) > 4800; })) << "nothing pushed";
    }
    told.feed.reset();
  }
}

// A hop queued and not yet dispatched when the feed goes never runs (under ASan, a hop that
// did would touch the freed feed).
TEST_F(CaptureFeedTest, NothingIsToldAfterTheFeedHasGone) {
  OwnContext context;
  Told told;
  told.Start("no_such_source", analyser_);
  for (int i = 0; i < 500 && told.feed->State() != ZF_CAPTURE_FAILED; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(told.feed->State(), ZF_CAPTURE_FAILED);
  ASSERT_TRUE(context.Pending());
  told.feed.reset();
  context.Until([] { return false; }, 200ms);
  EXPECT_TRUE(told.states.empty());
}

// Destroying the feed returns promptly while the server hangs, connecting or recording.
TEST_F(CaptureFeedTest, GoingNeverWaitsForAFrozenServer) {
  OwnContext context;
  const auto end_promptly = [](Told& told) {
    std::this_thread::sleep_for(100ms);
    const auto asked = std::chrono::steady_clock::now();
    told.feed.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
  };
  {
    SCOPED_TRACE("connecting");
    const auto frozen = server_->Freeze();
    Told told;
    told.Start(nullptr, analyser_);
    end_promptly(told);
  }
  {
    SCOPED_TRACE("recording");
    Told told;
    told.Start(nullptr, analyser_);
    ASSERT_TRUE(context.Until([&] { return told.feed->State() == ZF_CAPTURE_RECORDING; }));
    const auto frozen = server_->Freeze();
    end_promptly(told);
  }
}

// The owner may end the feed from inside what it is told.
TEST_F(CaptureFeedTest, TheOwnerMayEndTheFeedWhenTold) {
  OwnContext context;
  Told told;
  told.end_when_told = true;
  told.Start(nullptr, analyser_);
  ASSERT_TRUE(context.Until([&] { return !told.feed; }));
  EXPECT_EQ(told.states.size(), 1u);
  context.Until([] { return false; }, 200ms);
  EXPECT_EQ(told.states.size(), 1u);
}

}  // namespace
}  // namespace ZembraFunctions::host::gobject
