// Handler identity, order and removal of the toolkit's events.
#include <ZembraFunctions/host/event.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ZembraFunctions::host {
namespace {

// Alpha and Beta are plain functions and can capture nothing, so they find the running test's log
// through this pointer. It is null outside a test, and a handler called then would dereference
// null.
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

// Each test gets a new log and a new Source. Handlers write either through journal or straight
// into log, and both end in the same vector, so one comparison checks the order across all kinds
// of handler.
class EventTest : public ::testing::Test {
 protected:
  void SetUp() override { journal = &log; }
  void TearDown() override { journal = nullptr; }
  // Clears the log first, so the copy returned holds just this raise's entries. A handler that
  // raises again must go through source.Fire, or the clearing would wipe what the outer raise had
  // logged.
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
  // The list was Alpha, a, Alpha, Beta. Removing the first Alpha instead of the last would have
  // given "a 1", "alpha 1", "beta 1".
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
  // Both halves occur in the list, b with OnChanged and Other with a. A comparison by object alone
  // or by method alone would remove something here.
  source.Changed -= {&b, &Listener::Other};  // never added
  EXPECT_EQ(Fire(1), (Log{"a 1", "b 1", "a other 1"}));
  source.Changed -= {&a, &Listener::OnChanged};
  EXPECT_EQ(Fire(2), (Log{"b 2", "a other 2"}));
}

TEST_F(EventTest, LambdaHandlersAreEqualOnlyToTheirOwnDelegateAndItsCopies) {
  int calls = 0;
  Delegate<void(int)> counting([&](int) { ++calls; });
  // Same code and same captures as counting, yet a delegate of its own. Removing it must leave
  // counting in place, so the next raise still brings calls to 1.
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
  // Assigned after its declaration so that the lambda can capture self by reference and name
  // itself in the -= below.
  self = Delegate<void(int)>([&](int v) {
    log.push_back("self " + std::to_string(v));
    source.Changed -= self;
    source.Changed -= {&a, &Listener::OnChanged};
    source.Changed += &Beta;
  });
  source.Changed += self;
  source.Changed += {&a, &Listener::OnChanged};
  EXPECT_EQ(Fire(1), (Log{"self 1", "a 1"}));
  // The changes made in the first raise show here: self and a are gone, and Beta, added once, runs
  // once.
  EXPECT_EQ(Fire(2), (Log{"beta 2"}));
}

TEST_F(EventTest, AHandlerMayRaiseAgain) {
  int depth = 0;
  source.Changed += Delegate<void(int)>([&](int v) {
    log.push_back("depth " + std::to_string(v));
    // Values 1, 2 and 3 bring depth to 1, 2 and 3. The third call finds 3 < 3 false and ends the
    // recursion.
    if (++depth < 3) source.Fire(v + 1);
  });
  EXPECT_EQ(Fire(1), (Log{"depth 1", "depth 2", "depth 3"}));
}

TEST_F(EventTest, AThrowingHandlerEndsTheDispatch) {
  source.Changed += &Alpha;
  source.Changed += Delegate<void(int)>([](int) { throw std::runtime_error("handler failed"); });
  source.Changed += &Beta;
  // Cleared by hand because the test raises through source.Fire: the fixture's Fire would throw
  // before it could return the log.
  log.clear();
  EXPECT_THROW(source.Fire(1), std::runtime_error);
  EXPECT_EQ(log, Log{"alpha 1"});
}

TEST_F(EventTest, EmptyDelegatesAreIgnored) {
  source.Changed += Delegate<void(int)>();
  // The cast gives the null its function pointer type, so this is a handler of the right signature
  // that points nowhere.
  source.Changed += static_cast<void (*)(int)>(nullptr);
  EXPECT_EQ(Fire(1), Log{});
}


// ---- Scoped subscriptions ----

TEST_F(EventTest, ASubscriptionCallsItsHandlerUntilItEnds) {
  Listener a{"a"};
  Subscription reset = source.Changed.Subscribe(&Alpha);
  source.Changed += &Beta;
  // The optional makes the second way to end testable: its reset() runs the Subscription's
  // destructor, where the other one is ended by a call to Reset.
  std::optional<Subscription> destroyed(source.Changed.Subscribe({&a, &Listener::OnChanged}));
  EXPECT_EQ(Fire(1), (Log{"alpha 1", "beta 1", "a 1"})) << "subscriptions and += keep one order";
  reset.Reset();
  EXPECT_EQ(Fire(2), (Log{"beta 2", "a 2"}));
  destroyed.reset();
  EXPECT_EQ(Fire(3), Log{"beta 3"});
  reset.Reset();  // already ended: nothing happens
  EXPECT_EQ(Fire(4), Log{"beta 4"});
}

TEST_F(EventTest, MovingASubscriptionMovesItsEnd) {
  Subscription first = source.Changed.Subscribe(&Alpha);
  Subscription moved(std::move(first));
  // If the moved-from object still held the subscription, this would end Alpha's and the raise
  // below would log nothing.
  first.Reset();  // holds nothing any more
  EXPECT_EQ(Fire(1), Log{"alpha 1"});
  Subscription assigned = source.Changed.Subscribe(&Beta);
  assigned = std::move(moved);  // ends Beta's, takes over Alpha's
  EXPECT_EQ(Fire(2), Log{"alpha 2"});
  // Assigning an empty subscription ends the one held, just as assigning a full one did to Beta's.
  assigned = Subscription();
  EXPECT_EQ(Fire(3), Log{});
  EXPECT_EQ(Fire(4), Log{});
}

TEST_F(EventTest, ASubscriptionEndedDuringADispatchIsNotCalledByIt) {
  // Declared ahead of the handlers, which capture them by reference and end them while a raise is
  // running.
  Subscription later, own;
  int own_calls = 0;
  bool own_call_finished = false;
  // The first handler ends the second one's subscription: unlike -=, that takes effect at once.
  Subscription first = source.Changed.Subscribe(Delegate<void(int)>([&](int v) {
    log.push_back("first " + std::to_string(v));
    later.Reset();
  }));
  later = source.Changed.Subscribe(&Beta);
  // A handler that ends its own subscription still runs to its end.
  own = source.Changed.Subscribe(Delegate<void(int)>([&](int) {
    ++own_calls;
    // The call in progress is this very one, so ending here cannot wait for it to return.
    own.Reset();
    own_call_finished = true;
  }));
  EXPECT_EQ(Fire(1), Log{"first 1"});
  EXPECT_EQ(own_calls, 1);
  EXPECT_TRUE(own_call_finished);
  EXPECT_EQ(Fire(2), Log{"first 2"});
  EXPECT_EQ(own_calls, 1);
}

TEST_F(EventTest, ASubscriptionMayOutliveItsEvent) {
  Subscription kept;
  {
    Source gone;
    // The event dies at the closing brace while kept still refers to it. The Reset that follows
    // must cope with an event that is gone.
    kept = gone.Changed.Subscribe(&Alpha);
  }
  kept.Reset();
  Subscription empty = source.Changed.Subscribe(Delegate<void(int)>());
  EXPECT_EQ(Fire(1), Log{}) << "an empty delegate was subscribed";
}

TEST_F(EventTest, AHandlerMayDestroyTheEventItIsRaisedBy) {
  auto doomed = std::make_unique<Source>();
  Subscription later = doomed->Changed.Subscribe(&Beta);
  doomed->Changed += Delegate<void(int)>([&](int) {
    log.push_back("destroying");
    // Destroys the Source, and the event in it, while its Raise is still on the stack. The raise
    // must therefore keep what it still needs alive by itself.
    doomed.reset();
  });
  doomed->Changed += &Alpha;  // in the list that is being raised: still called
  log.clear();
  doomed->Fire(1);
  EXPECT_EQ(log, (Log{"beta 1", "destroying", "alpha 1"}));
  // Ends a subscription whose event was destroyed in the middle of a raise.
  later.Reset();
}

// Runs work on a thread of its own and ends the whole test program if it is not done in
// time: a deadlocked thread can be neither joined nor left behind.
void FinishesWithin(std::chrono::seconds limit, const char* what, const std::function<void()>& work) {
  // The work runs on the worker while the caller waits on the future. Both share the fixture's
  // state without a lock, which holds because the caller touches none of it until the worker is
  // done.
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  std::thread worker([&] {
    work();
    done.set_value();
  });
  if (finished.wait_for(limit) != std::future_status::ready) {
    std::fprintf(stderr, "%s did not finish within %lld s: a deadlock\n", what, static_cast<long long>(limit.count()));
    // Leaving by return would destroy a joinable std::thread, which calls std::terminate. _Exit
    // ends the process at once without running destructors that might wait for the same lock.
    std::_Exit(1);
  }
  worker.join();
}

// What a host's guard object does: it ends another handler's subscription when it goes.
struct Token {
  // A reference, so the Source must outlive each Token that names it.
  Source& source;
  Delegate<void(int)> other;
  ~Token() { source.Changed -= other; }
};

// The handler holding the token is the list's last copy of it when the list lets go.
TEST_F(EventTest, AHandlerWhoseStateUnsubscribesInItsDestructorIsReleasedDuringARaiseWithoutDeadlock) {
  FinishesWithin(std::chrono::seconds(10), "releasing the token during a raise", [&] {
    int other_calls = 0;
    Delegate<void(int)> other([&](int) { ++other_calls; });
    source.Changed += other;
    Delegate<void(int)> holder;
    holder = Delegate<void(int)>([&, token = std::make_shared<Token>(Token{source, other})](int) {
      // Takes the delegate out of holder, so that variable keeps no copy of the lambda or its
      // token. The local self lasts until the handler returns and names the entry to remove.
      const Delegate<void(int)> self = std::exchange(holder, {});
      source.Changed -= self;
    });
    source.Changed += holder;
    Fire(1);
    // Changes after the raise must not meet the token under the event's lock either.
    source.Changed += &Alpha;
    source.Changed -= &Alpha;
    // The first raise may have counted a call, so only what the second raise does is measured.
    other_calls = 0;
    EXPECT_EQ(Fire(2), Log{});
    EXPECT_EQ(other_calls, 0) << "the token did not unsubscribe the other handler";
  });
}

TEST_F(EventTest, AHandlerWhoseSubscriptionTokenEndsAnotherIsReleasedWithoutDeadlock) {
  // The holder is let go by a different path in each round: from inside its own handler, or from
  // the test with no raise under way.
  for (const bool during_a_raise : {false, true}) {
    FinishesWithin(std::chrono::seconds(10), during_a_raise ? "ending it during a raise" : "ending it outside a raise", [&] {
      int other_calls = 0;
      struct SubscriptionToken {
        Subscription other;
      };
      // The token owns the other handler's subscription, so destroying the last copy of the token
      // ends it.
      auto token = std::make_shared<SubscriptionToken>(
          SubscriptionToken{source.Changed.Subscribe(Delegate<void(int)>([&](int) { ++other_calls; }))});
      Subscription holder;
      // Moving the token into the lambda leaves the test no copy of its own. The token then goes
      // when the holder's handler is released, which is the moment under test.
      holder = source.Changed.Subscribe(Delegate<void(int)>([&, token = std::move(token)](int) {
        if (during_a_raise) holder.Reset();
      }));
      if (during_a_raise)
        Fire(1);
      else
        holder.Reset();
      other_calls = 0;
      Fire(2);
      EXPECT_EQ(other_calls, 0) << (during_a_raise ? "during" : "outside") << " a raise: the token did not end the other subscription";
    });
  }
}

}  // namespace
}  // namespace ZembraFunctions::host
