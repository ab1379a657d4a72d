// Delegates and events: handler lists invoked synchronously, in the order added, on the
// thread that raises them.
//
// Usage:
//   host::Event<Owner, int> Changed;            // a public member of Owner
//   Changed += &FreeFunction;                   // identity: the function
//   Changed += {this, &Listener::OnChanged};    // identity: object and member function
//   host::Delegate<void(int)> h([&](int v) { ... });
//   Changed += h;  Changed -= h;                // identity: h and its copies
//   host::Subscription s = Changed.Subscribe({this, &Listener::OnChanged});  // ends with s
//
// Only Owner (and the toolkit's backends) can raise an event; anyone can subscribe, from any
// thread. Changing the list takes the event's lock just long enough to swap in a new list;
// no handler is ever called or destroyed under that lock. Raising takes no lock: it invokes
// the list as it stood when it was read, so a handler that `-=` removes itself or another
// during dispatch is still called in that dispatch, and one added during dispatch is first
// called by the next raise. Re-entrant raising is allowed, and a handler may destroy the
// event itself; handlers' exceptions end the dispatch and propagate to the raiser. One
// thread raises a given event at a time: the user-interface thread.
//
// When a subscriber may be deleted. A Subscription ends more strictly than `-=`: once its
// destructor (or Reset) has returned,
//   - on the raising thread, even from inside a handler of the same event, the handler is
//     never called again, not even by a dispatch in progress; only a call of it that is
//     itself running the destructor goes on to its end;
//   - on any other thread, the same holds, and no call of the handler is running either:
//     the destructor waits for a call in progress to end, so it must not run while holding
//     a lock the handler takes.
// Either way the subscriber may be deleted as soon as the destructor returns. After a plain
// `-=` it may be deleted only once every raise that had begun has ended. A Subscription may
// outlive its event; it then does nothing.
//
// Memory: every change makes a new list and releases the one it replaced, unless raises in
// progress still hold it; each raise lets go of its list when it ends. So an event keeps its
// handlers, its current list and at most one list per raise in progress, however often
// handlers subscribe and unsubscribe. A handler (the callable and what it captured) is
// destroyed once no list holds it, by whichever thread lets go of it last, never under the
// event's lock, so its destructor may itself subscribe or unsubscribe.
#pragma once

#include "cxx_standard.h"
#include <ZembraFunctions/push_macros.h>

#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <ZembraFunctions/export.h>

namespace ZembraFunctions::host {

class Backend;

template <typename Signature>
class Delegate;

/// A callable with an identity that compares equal across copies.
template <typename... Args>
class Delegate<void(Args...)> {
 public:
  /// An empty delegate; calling it does nothing.
  Delegate() = default;

  /// Two delegates of the same free function compare equal.
  Delegate(void (*function)(Args...))  // NOLINT(google-explicit-constructor)
      : call_(function ? std::make_shared<const Function>(function) : nullptr) {
    std::memcpy(method_.data(), &function, sizeof function);
  }

  /// Two delegates of the same object and member function compare equal.
  template <typename C>
  Delegate(C* object, void (C::*method)(Args...))
      : call_(std::make_shared<const Function>(
            [object, method](Args... args) { (object->*method)(std::forward<Args>(args)...); })),
        object_(object) {
    static_assert(sizeof method <= sizeof(Method), "member function pointer too large");
    std::memcpy(method_.data(), &method, sizeof method);
  }

  /// Any other callable: equal only to this delegate and its copies.
  template <typename F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, Delegate> &&
             !std::is_convertible_v<F, void (*)(Args...)> && std::is_invocable_v<F&, Args...>)
  Delegate(F&& callable)  // NOLINT(google-explicit-constructor)
      : call_(std::make_shared<const Function>(std::forward<F>(callable))), object_(call_.get()) {}

  /// Resetting or destroying the delegate while it runs frees the callable under it: a caller
  /// that allows that (a member delegate of an object that may die) calls a copy.
  void operator()(Args... args) const {
    if (call_) (*call_)(std::forward<Args>(args)...);
  }

  /// False for an empty delegate.
  explicit operator bool() const { return call_ != nullptr; }

  /// Equal when both have the same identity (function, object and member, or callable).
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

namespace detail {

/// Waits while calls holds n, and wakes whoever waits on calls. Both run in the core library,
/// whichever shared object raises or ends: the standard library's waiting lists are kept per
/// shared object, so a wake from one never reaches a wait in another.
ZF_EXPORT void WaitWhile(const std::atomic<int>& calls, int n) noexcept;
ZF_EXPORT void WakeAll(std::atomic<int>& calls) noexcept;  ///< See WaitWhile.

/// One entry of an event's list, as far as ending it is concerned.
struct EventEntry {
  std::atomic<bool> live{true};              // false once its Subscription ended
  std::atomic<int> calls{0};                 // calls of the handler in progress
  std::atomic<std::thread::id> caller{};     // the thread making them

  /// Marks the entry ended, then waits for calls in progress on other threads.
  void End() {
    live.store(false);
    const std::thread::id me = std::this_thread::get_id();
    for (int n = calls.load(); n != 0 && caller.load() != me; n = calls.load()) WaitWhile(calls, n);
  }
};

/// What a Subscription needs of its event, whatever the event's arguments.
class EventEntries {
 public:
  virtual void Remove(const EventEntry& entry) = 0;

 protected:
  ~EventEntries() = default;
};

}  // namespace detail

/// Ends one handler's subscription when destroyed (see the top of this file for exactly
/// when). Move-only; a moved-from or default-constructed one holds nothing.
class Subscription {
 public:
  Subscription() = default;
  /// Takes over other's handler; other then holds nothing.
  Subscription(Subscription&&) noexcept = default;
  /// Ends this subscription, then takes over other's.
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      Reset();
      event_ = std::move(other.event_);
      entry_ = std::move(other.entry_);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { Reset(); }

  /// Ends the subscription now; does nothing if it holds none.
  void Reset() {
    const std::shared_ptr<detail::EventEntry> entry = std::exchange(entry_, {}).lock();
    const std::shared_ptr<detail::EventEntries> event = std::exchange(event_, {}).lock();
    if (!entry) return;
    entry->End();
    if (event) event->Remove(*entry);
  }

 private:
  template <typename Owner, typename... Args>
  friend class Event;
  Subscription(std::weak_ptr<detail::EventEntries> event, std::weak_ptr<detail::EventEntry> entry)
      : event_(std::move(event)), entry_(std::move(entry)) {}

  std::weak_ptr<detail::EventEntries> event_;
  std::weak_ptr<detail::EventEntry> entry_;
};

/// A list of handlers that Owner raises.
template <typename Owner, typename... Args>
class Event {
 public:
  /// What the event calls.
  using Handler = Delegate<void(Args...)>;

  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  /// Appends a handler; an empty delegate is ignored.
  void operator+=(Handler handler) {
    if (handler) state_->Add(std::make_shared<Entry>(std::move(handler)));
  }

  /// Removes the most recent addition equal to handler; does nothing if there is none.
  void operator-=(const Handler& handler) {
    state_->Change([&](const Entries& now, Entries& next) {
      for (auto it = now.rbegin(); it != now.rend(); ++it)
        if ((*it)->handler == handler) return Without(now, std::prev(it.base()), next);
      return false;
    });
  }

  /// Appends a handler that stays until the returned Subscription ends; an empty delegate
  /// gives an empty Subscription.
  [[nodiscard]] Subscription Subscribe(Handler handler) {
    if (!handler) return {};
    auto entry = std::make_shared<Entry>(std::move(handler));
    state_->Add(entry);
    return Subscription(state_, entry);
  }

 private:
  friend Owner;
  friend class Backend;

  struct Entry : detail::EventEntry {
    explicit Entry(Handler h) : handler(std::move(h)) {}

    void Call(Args&... args) {
      caller.store(std::this_thread::get_id(), std::memory_order_relaxed);
      calls.fetch_add(1);
      struct Leave {
        Entry& entry;
        ~Leave() {
          entry.calls.fetch_sub(1);
          if (!entry.live.load()) detail::WakeAll(entry.calls);
        }
      } leave{*this};
      if (live.load()) handler(args...);
    }

    const Handler handler;
  };
  using Entries = std::vector<std::shared_ptr<Entry>>;
  /// Never changed once published; a raise holds the one it read until it ends.
  struct List : std::enable_shared_from_this<List> {
    Entries entries;
  };

  static bool Without(const Entries& now, typename Entries::const_iterator gone, Entries& next) {
    next.reserve(now.size() - 1);
    next.insert(next.end(), now.begin(), gone);
    next.insert(next.end(), std::next(gone), now.end());
    return true;
  }

  struct State final : detail::EventEntries {
    std::mutex mutex;
    std::shared_ptr<const List> current;           // guarded by mutex; null while empty
    std::atomic<const List*> published{nullptr};  // current.get()
    std::atomic<int> reading{0};                   // raises between loading `published` and holding it

    /// A raise's hold on the current list.
    std::shared_ptr<const List> Read() {
      reading.fetch_add(1);
      const List* list = published.load();
      /// Alive: a writer lets go of the list it replaced only once `reading` has been 0.
      std::shared_ptr<const List> held = list ? list->shared_from_this() : nullptr;
      reading.fetch_sub(1);
      return held;
    }

    /// make(now, next) fills next from now and returns whether anything changed.
    template <typename F>
    void Change(F&& make) {
      std::shared_ptr<const List> replaced;
      {
        std::lock_guard lock(mutex);
        static const Entries kNone;
        Entries next;
        if (!make(current ? current->entries : kNone, next)) return;
        std::shared_ptr<List> list;
        if (!next.empty()) {
          list = std::make_shared<List>();
          list->entries = std::move(next);
        }
        published.store(list.get());
        replaced = std::exchange(current, std::move(list));
      }
      /// A raise that loaded the old address has taken its own hold once `reading` is 0;
      /// the old list, and any handler only it held, then goes outside the lock.
      while (reading.load() != 0) std::this_thread::yield();
    }

    void Add(std::shared_ptr<Entry> entry) {
      Change([&](const Entries& now, Entries& next) {
        next.reserve(now.size() + 1);
        next = now;
        next.push_back(std::move(entry));
        return true;
      });
    }

    void Remove(const detail::EventEntry& gone) override {
      Change([&](const Entries& now, Entries& next) {
        for (auto it = now.begin(); it != now.end(); ++it)
          if (it->get() == &gone) return Without(now, it, next);
        return false;
      });
    }
  };

  void Raise(Args... args) const {
    /// The state is shared so that a handler may destroy the event's owner (a timer
    /// destroyed in its own Tick) while the dispatch still walks the list.
    const std::shared_ptr<State> state = state_;
    const std::shared_ptr<const List> list = state->Read();
    if (!list) return;
    for (const std::shared_ptr<Entry>& entry : list->entries) entry->Call(args...);
  }

  const std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace ZembraFunctions::host

#include <ZembraFunctions/pop_macros.h>
