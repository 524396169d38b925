#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace qm4sim {

// An append-only log whose entries keep their arrival numbers. With a limit it
// forgets its older half when full, so a long run cannot grow it without bound.
template <typename T>
class EventLog {
 public:
  explicit EventLog(std::size_t limit = 0) : limit_(limit) {}

  void Push(T item) {
    if (limit_ != 0 && items_.size() >= limit_) {
      const std::size_t forget = (items_.size() + 1) / 2;
      items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(forget));
      forgotten_ += forget;
    }
    items_.push_back(std::move(item));
  }

  void Clear() {
    items_.clear();
    forgotten_ = 0;
  }

  // Entries ever pushed since the last Clear().
  std::size_t Total() const { return forgotten_ + items_.size(); }
  const std::vector<T>& Kept() const { return items_; }

  // The kept entries numbered `first` on.
  std::vector<T> Since(std::size_t first) const {
    const std::size_t from = first > forgotten_ ? first - forgotten_ : 0;
    if (from >= items_.size()) {
      return {};
    }
    return std::vector<T>(items_.begin() + static_cast<std::ptrdiff_t>(from), items_.end());
  }

 private:
  std::size_t limit_;
  std::size_t forgotten_ = 0;
  std::vector<T> items_;
};

}  // namespace qm4sim
