#pragma once
// A published field of the application state: every assignment stores the value, then tells
// the owner which field changed (also when the value is equal, as views redraw on any
// assignment), then runs the field's observer, if it has one, with the old value.
//
// Thread: main thread only, like the state that owns it.

#include <functional>
#include <utility>

#include "app/state_field.h"

namespace zv {

// The receiver of change notices; the application state.
class FieldChangeSink {
public:
    virtual void fieldChanged(StateField field) = 0;

protected:
    ~FieldChangeSink() = default;
};

template <class T>
class Published {
public:
    using Observer = std::function<void(const T& old)>;

    Published(FieldChangeSink* owner, StateField field, T initial = T{})
        : owner_(owner), field_(field), value_(std::move(initial))
    {
    }
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& operator()() const { return value_; }
    const T& get() const { return value_; }

    // A direct assignment: store (and notify), then the observer.
    Published& operator=(T value)
    {
        if (observer_) {
            T old = std::exchange(value_, std::move(value));
            owner_->fieldChanged(field_);
            observer_(old);
        } else {
            value_ = std::move(value);
            owner_->fieldChanged(field_);
        }
        return *this;
    }

    // Stores and notifies without running the observer (the storage of a binding setter).
    void store(T value)
    {
        value_ = std::move(value);
        owner_->fieldChanged(field_);
    }

    // Changes the value in place, then notifies (no observer): for editing one element of a list.
    template <class Fn>
    void modify(Fn&& fn)
    {
        fn(value_);
        owner_->fieldChanged(field_);
    }

    // Start-up only: takes the value without notice or observer.
    void initialize(T value) { value_ = std::move(value); }
    void setObserver(Observer observer) { observer_ = std::move(observer); }
    StateField field() const { return field_; }

private:
    FieldChangeSink* owner_;
    StateField field_;
    T value_;
    Observer observer_;
};

}  // namespace zv
