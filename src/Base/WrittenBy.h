#pragma once

#include "Base/Observed.h"

#include <utility>

namespace vesk {

// A plain field that everyone may read and only `Writer` may set: a value with one route in.
template <typename T, typename Writer>
class WrittenBy {
public:
    constexpr WrittenBy() = default;
    constexpr explicit WrittenBy(T value) : value_(value) {}

    operator const T &() const { return value_; }
    const T &get() const { return value_; }

private:
    friend Writer;
    WrittenBy &operator=(const T &value)
    {
        value_ = value;
        return *this;
    }

    T value_{};
};

// An observed field that everyone may read and observe and only `Writer` may set. It is an
// Observed<T> for all that reads it; code that must put a state in place from outside (a test
// setting up its case) writes through that Observed<T> by name, never by accident.
template <typename T, typename Writer>
class ObservedBy : public Observed<T> {
public:
    ObservedBy() = default;
    explicit ObservedBy(T initial) : Observed<T>(std::move(initial)) {}

private:
    friend Writer;
    using Observed<T>::set;
    ObservedBy &operator=(T value)
    {
        Observed<T>::operator=(std::move(value));
        return *this;
    }
};

}  // namespace vesk
