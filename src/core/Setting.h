// One observable, persisted setting: a value, its key in the settings store and its
// subscribers. A subscriber is called with the current value when it subscribes and
// with every new value after that.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

// Keeps a subscription alive; dropping it unsubscribes.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(Subscription&& o) noexcept : cancel_(std::exchange(o.cancel_, {})) {}
    Subscription& operator=(Subscription&& o) noexcept {
        if (this != &o) {
            reset();
            cancel_ = std::exchange(o.cancel_, {});
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }
    void reset() {
        if (cancel_) std::exchange(cancel_, {})();
    }

private:
    std::function<void()> cancel_;
};

// Callbacks without a value, for "something is about to change".
class Signal {
public:
    Subscription connect(std::function<void()> fn) {
        const int id = next_++;
        slots_->emplace(id, std::move(fn));
        std::weak_ptr<Slots> weak = slots_;
        return Subscription([weak, id] {
            if (auto s = weak.lock()) s->erase(id);
        });
    }
    void notify() const {
        const Slots copy = *slots_;  // a slot may unsubscribe itself
        for (const auto& [id, fn] : copy) fn();
    }

private:
    using Slots = std::map<int, std::function<void()>>;
    std::shared_ptr<Slots> slots_ = std::make_shared<Slots>();
    int next_ = 0;
};

template <class T> class Setting {
public:
    using Writer = std::function<void(const T&)>;

    Setting(T initial, Writer write, const Signal* willChange)
        : value_(std::move(initial)), write_(std::move(write)), willChange_(willChange) {}

    const T& operator()() const { return value_; }
    const T& get() const { return value_; }

    // Notifies (willChange first, then subscribers) and writes through at once.
    void set(const T& v) {
        if (willChange_) willChange_->notify();
        value_ = v;
        const Slots copy = *slots_;
        for (const auto& [id, fn] : copy) fn(value_);
        if (write_) write_(value_);
    }

    Subscription subscribe(std::function<void(const T&)> fn) {
        fn(value_);
        const int id = next_++;
        slots_->emplace(id, std::move(fn));
        std::weak_ptr<Slots> weak = slots_;
        return Subscription([weak, id] {
            if (auto s = weak.lock()) s->erase(id);
        });
    }

private:
    using Slots = std::map<int, std::function<void(const T&)>>;
    T value_;
    Writer write_;
    const Signal* willChange_;
    std::shared_ptr<Slots> slots_ = std::make_shared<Slots>();
    int next_ = 0;
};
