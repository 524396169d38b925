#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace quillon {

// A history that never grows past its capacity: when full, each new item takes the
// place of the oldest. Storage grows with use up to the capacity, never beyond.
template <typename T>
class Ring {
 public:
  explicit Ring(std::size_t capacity) : capacity_(capacity > 0 ? capacity : 1) {}

  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }

  // Oldest first.
  const T& operator[](std::size_t i) const { return items_[Slot(i)]; }
  T& operator[](std::size_t i) { return items_[Slot(i)]; }
  const T& front() const { return items_[first_]; }
  const T& back() const { return items_[Slot(size_ - 1)]; }
  T& back() { return items_[Slot(size_ - 1)]; }

  T& push_back(T item) {
    // Until the storage has wrapped once, the next slot is its end.
    const std::size_t slot = Slot(size_);
    if (slot == items_.size()) {
      items_.push_back(std::move(item));
    } else {
      items_[slot] = std::move(item);
    }
    if (size_ == capacity_) {
      first_ = (first_ + 1) % capacity_;
    } else {
      ++size_;
    }
    return items_[slot];
  }

  void pop_front() {
    first_ = (first_ + 1) % capacity_;
    --size_;
  }

  void clear() {
    items_.clear();
    first_ = 0;
    size_ = 0;
  }

 private:
  std::size_t Slot(std::size_t i) const { return (first_ + i) % capacity_; }

  std::vector<T> items_;
  std::size_t capacity_;
  std::size_t first_ = 0;
  std::size_t size_ = 0;
};

}  // namespace quillon
