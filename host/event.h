// Delegates and events: handler lists invoked synchronously in the order added.
//
// Usage:
//   host::Event<Owner, int> Changed;            // a public member of Owner
//   Changed += &FreeFunction;                   // identity: the function
//   Changed += {this, &Listener::OnChanged};    // identity: object and member function
//   host::Delegate<void(int)> h([&](int v) { ... });
//   Changed += h;  Changed -= h;                // identity: h and its copies
//
// Only Owner (and the toolkit's backends) can raise an event; anyone can subscribe.
// Subscribing and unsubscribing take a lock, so they may happen on any thread.
// Raising takes no lock: it invokes the list as it stood when it was read, so a
// handler that removes itself or another during dispatch is still called in that
// dispatch, and one added during dispatch is first called by the next raise.
// Re-entrant raising is allowed, and a handler may destroy the event itself; handlers'
// exceptions end the dispatch and propagate to the raiser.
#pragma once

#include "cxx_standard.h"

#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

namespace ZembraFunctions::host {

class Backend;

template <typename Signature>
class Delegate;

// A callable with an identity that compares equal across copies.
template <typename... Args>
class Delegate<void(Args...)> {
 public:
  // An empty delegate; calling it does nothing.
  Delegate() = default;

  // Two delegates of the same free function compare equal.
  Delegate(void (*function)(Args...))  // NOLINT(google-explicit-constructor)
      : call_(function ? std::make_shared<const Function>(function) : nullptr) {
    std::memcpy(method_.data(), &function, sizeof function);
  }

  // Two delegates of the same object and member function compare equal.
  template <typename C>
  Delegate(C* object, void (C::*method)(Args...))
      : call_(std::make_shared<const Function>(
            [object, method](Args... args) { (object->*method)(std::forward<Args>(args)...); })),
        object_(object) {
    static_assert(sizeof method <= sizeof(Method), "member function pointer too large");
    std::memcpy(method_.data(), &method, sizeof method);
  }

  // Any other callable: equal only to this delegate and its copies.
  template <typename F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, Delegate> &&
             !std::is_convertible_v<F, void (*)(Args...)> && std::is_invocable_v<F&, Args...>)
  Delegate(F&& callable)  // NOLINT(google-explicit-constructor)
      : call_(std::make_shared<const Function>(std::forward<F>(callable))), object_(call_.get()) {}

  void operator()(Args... args) const {
    if (call_) (*call_)(std::forward<Args>(args)...);
  }

  explicit operator bool() const { return call_ != nullptr; }

  friend bool operator==(const Delegate& a, const Delegate& b) {
    return a.object_ == b.object_ && a.method_ == b.method_ && bool(a) == bool(b);
  }

 private:
  using Function = std::function<void(Args...)>;
  using Method = std::array<unsigned char, 2 * sizeof(void*)>;

  std::shared_ptr<const Function> call_;
  const void* object_ = nullptr;
  Method method_{};
};

// A list of handlers that Owner raises.
template <typename Owner, typename... Args>
class Event {
 public:
  using Handler = Delegate<void(Args...)>;

  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  // Appends a handler; an empty delegate is ignored.
  void operator+=(Handler handler) {
    if (!handler) return;
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    auto next = std::make_unique<List>(s.current ? *s.current : List{});
    next->push_back(std::move(handler));
    s.Publish(std::move(next));
  }

  // Removes the most recent addition equal to handler; does nothing if there is none.
  void operator-=(const Handler& handler) {
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    if (!s.current) return;
    for (auto it = s.current->rbegin(); it != s.current->rend(); ++it) {
      if (*it == handler) {
        auto next = std::make_unique<List>(*s.current);
        next->erase(next->begin() + (std::distance(it, s.current->rend()) - 1));
        s.Publish(next->empty() ? nullptr : std::move(next));
        return;
      }
    }
  }

 private:
  friend Owner;
  friend class Backend;
  using List = std::vector<Handler>;

  struct State {
    std::mutex mutex;
    std::unique_ptr<List> current;               // guarded by mutex
    std::vector<std::unique_ptr<List>> retired;  // guarded by mutex
    std::atomic<const List*> published{nullptr};
    std::atomic<int> readers{0};

    // A replaced list is kept until no raise can still be reading it: once the new
    // list is published, a moment with no readers proves that.
    void Publish(std::unique_ptr<List> next) {
      published.store(next.get());
      if (current) retired.push_back(std::move(current));
      current = std::move(next);
      if (readers.load() == 0) retired.clear();
    }
  };

  void Raise(Args... args) const {
    // The state is shared so that a handler may destroy the event's owner (a timer
    // destroyed in its own Tick) while the dispatch still walks the list.
    const std::shared_ptr<State> state = state_;
    // Announcing the read before loading the list keeps writers from freeing it under us.
    state->readers.fetch_add(1);
    struct Done {
      std::atomic<int>& readers;
      ~Done() { readers.fetch_sub(1); }
    } done{state->readers};
    const List* list = state->published.load();
    if (!list) return;
    for (const Handler& handler : *list) handler(args...);
  }

  const std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace ZembraFunctions::host
