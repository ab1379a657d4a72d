// Handler identity, order and removal of the toolkit's events.
#include <ZembraFunctions/host/event.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ZembraFunctions::host {
namespace {

std::vector<std::string>* journal = nullptr;

void Alpha(int v) { journal->push_back("alpha " + std::to_string(v)); }
void Beta(int v) { journal->push_back("beta " + std::to_string(v)); }

struct Source {
  Event<Source, int> Changed;
  void Fire(int v) { Changed.Raise(v); }
};

struct Listener {
  std::string name;
  void OnChanged(int v) { journal->push_back(name + " " + std::to_string(v)); }
  void Other(int v) { journal->push_back(name + " other " + std::to_string(v)); }
};

class EventTest : public ::testing::Test {
 protected:
  void SetUp() override { journal = &log; }
  void TearDown() override { journal = nullptr; }
  std::vector<std::string> Fire(int v) {
    log.clear();
    source.Fire(v);
    return log;
  }
  std::vector<std::string> log;
  Source source;
};

using Log = std::vector<std::string>;

TEST_F(EventTest, RaisingWithoutHandlersDoesNothing) { EXPECT_EQ(Fire(1), Log{}); }

TEST_F(EventTest, HandlersRunInTheOrderAdded) {
  Listener a{"a"};
  source.Changed += &Beta;
  source.Changed += {&a, &Listener::OnChanged};
  source.Changed += &Alpha;
  EXPECT_EQ(Fire(7), (Log{"beta 7", "a 7", "alpha 7"}));
}

TEST_F(EventTest, UnsubscribingRemovesTheMostRecentEqualHandler) {
  Listener a{"a"};
  source.Changed += &Alpha;
  source.Changed += {&a, &Listener::OnChanged};
  source.Changed += &Alpha;
  source.Changed += &Beta;
  source.Changed -= &Alpha;
  EXPECT_EQ(Fire(1), (Log{"alpha 1", "a 1", "beta 1"}));
  source.Changed -= &Alpha;
  source.Changed -= &Alpha;  // none left: changes nothing
  EXPECT_EQ(Fire(2), (Log{"a 2", "beta 2"}));
}

TEST_F(EventTest, MemberHandlersAreEqualByObjectAndMethod) {
  Listener a{"a"}, b{"b"};
  source.Changed += {&a, &Listener::OnChanged};
  source.Changed += {&b, &Listener::OnChanged};
  source.Changed += {&a, &Listener::Other};
  source.Changed -= {&b, &Listener::Other};  // never added
  EXPECT_EQ(Fire(1), (Log{"a 1", "b 1", "a other 1"}));
  source.Changed -= {&a, &Listener::OnChanged};
  EXPECT_EQ(Fire(2), (Log{"b 2", "a other 2"}));
}

TEST_F(EventTest, LambdaHandlersAreEqualOnlyToTheirOwnDelegateAndItsCopies) {
  int calls = 0;
  Delegate<void(int)> counting([&](int) { ++calls; });
  Delegate<void(int)> lookalike([&](int) { ++calls; });
  source.Changed += counting;
  source.Changed -= lookalike;
  Fire(1);
  EXPECT_EQ(calls, 1);
  const Delegate<void(int)> copy = counting;
  source.Changed -= copy;
  Fire(2);
  EXPECT_EQ(calls, 1);
}

TEST_F(EventTest, ListIsReadOnceWhenRaised) {
  Listener a{"a"};
  // Removes itself and the next handler, then adds one: this dispatch still runs the old list.
  Delegate<void(int)> self;
  self = Delegate<void(int)>([&](int v) {
    log.push_back("self " + std::to_string(v));
    source.Changed -= self;
    source.Changed -= {&a, &Listener::OnChanged};
    source.Changed += &Beta;
  });
  source.Changed += self;
  source.Changed += {&a, &Listener::OnChanged};
  EXPECT_EQ(Fire(1), (Log{"self 1", "a 1"}));
  EXPECT_EQ(Fire(2), (Log{"beta 2"}));
}

TEST_F(EventTest, AHandlerMayRaiseAgain) {
  int depth = 0;
  source.Changed += Delegate<void(int)>([&](int v) {
    log.push_back("depth " + std::to_string(v));
    if (++depth < 3) source.Fire(v + 1);
  });
  EXPECT_EQ(Fire(1), (Log{"depth 1", "depth 2", "depth 3"}));
}

TEST_F(EventTest, AThrowingHandlerEndsTheDispatch) {
  source.Changed += &Alpha;
  source.Changed += Delegate<void(int)>([](int) { throw std::runtime_error("handler failed"); });
  source.Changed += &Beta;
  log.clear();
  EXPECT_THROW(source.Fire(1), std::runtime_error);
  EXPECT_EQ(log, Log{"alpha 1"});
}

TEST_F(EventTest, EmptyDelegatesAreIgnored) {
  source.Changed += Delegate<void(int)>();
  source.Changed += static_cast<void (*)(int)>(nullptr);
  EXPECT_EQ(Fire(1), Log{});
}

}  // namespace
}  // namespace ZembraFunctions::host
