#pragma once

#include "Kit/Animator.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace kit {

// A node's animated numbers by key. A node has a handful, and painting and the damage walk read
// several of each node they pass on every frame, so the numbers sit side by side in one block in
// key order, found through a bit mask kept in the node: a lookup reads the node and the number,
// not a chain of separately allocated entries. Keys past the mask's width (a shape or painter
// with many numbers) follow in the same block, in order.
class PropTable {
public:
    const Animator *find(int key) const
    {
        const int i = indexOf(key);
        return i < 0 ? nullptr : &values_[size_t(i)];
    }
    Animator *find(int key) { return const_cast<Animator *>(std::as_const(*this).find(key)); }
    bool contains(int key) const { return indexOf(key) >= 0; }

    // The number under `key`, made from `initial` when there is none yet; `made` tells which.
    Animator &obtain(int key, double initial, bool &made)
    {
        made = false;
        if (Animator *a = find(key))
            return *a;
        made = true;
        size_t at;
        if (key < maskBits) {
            mask_ |= bit(key);
            at = size_t(std::popcount(mask_ & (bit(key) - 1)));
        } else {
            if (!highKeys_)
                highKeys_ = std::make_unique<std::vector<int>>();
            auto pos = std::lower_bound(highKeys_->begin(), highKeys_->end(), key);
            at = size_t(std::popcount(mask_)) + size_t(pos - highKeys_->begin());
            highKeys_->insert(pos, key);
        }
        return *values_.insert(values_.begin() + std::ptrdiff_t(at), Animator(initial));
    }

    std::vector<Animator>::iterator begin() { return values_.begin(); }
    std::vector<Animator>::iterator end() { return values_.end(); }
    std::vector<Animator>::const_iterator begin() const { return values_.begin(); }
    std::vector<Animator>::const_iterator end() const { return values_.end(); }

private:
    static constexpr int maskBits = 64;
    static uint64_t bit(int key) { return uint64_t(1) << key; }

    int indexOf(int key) const
    {
        if (key >= 0 && key < maskBits)
            return mask_ & bit(key) ? std::popcount(mask_ & (bit(key) - 1)) : -1;
        if (!highKeys_)
            return -1;
        const auto pos = std::lower_bound(highKeys_->begin(), highKeys_->end(), key);
        if (pos == highKeys_->end() || *pos != key)
            return -1;
        return std::popcount(mask_) + int(pos - highKeys_->begin());
    }

    uint64_t mask_ = 0;
    std::vector<Animator> values_;
    std::unique_ptr<std::vector<int>> highKeys_;  // in order; rare
};

}  // namespace kit
