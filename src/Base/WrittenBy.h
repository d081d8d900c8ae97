#pragma once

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

}  // namespace vesk
