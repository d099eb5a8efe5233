// Scoped guards for counters and flags that must be undone on every way out, and
// the global update counter that change handlers of controls check.
#pragma once
#include <cstdint>

// While above 0, code is filling controls and their change handlers return at once.
extern int32_t UiUpdateCounter;

// Raises a counter for its lifetime; lowers it again, never below 0.
template <typename T>
class ScopedCount {
 public:
  explicit ScopedCount(T& counter) : counter_(counter) { ++counter_; }
  ~ScopedCount() {
    if (counter_ > 0) --counter_;
  }
  ScopedCount(const ScopedCount&) = delete;
  ScopedCount& operator=(const ScopedCount&) = delete;

 private:
  T& counter_;
};

// Sets a value for its lifetime and puts the old one back.
template <typename T>
class ScopedValue {
 public:
  ScopedValue(T& target, T value) : target_(target), old_(target) { target_ = value; }
  ~ScopedValue() { target_ = old_; }
  ScopedValue(const ScopedValue&) = delete;
  ScopedValue& operator=(const ScopedValue&) = delete;

 private:
  T& target_;
  T old_;
};

// A re-entry flag: Entered() is false when the flag was already set, and then
// the guard leaves it alone; otherwise it sets the flag and clears it at the end.
template <typename T>
class ReentryGuard {
 public:
  explicit ReentryGuard(T& flag) : flag_(flag), entered_(!flag) {
    if (entered_) flag_ = 1;
  }
  ~ReentryGuard() {
    if (entered_) flag_ = 0;
  }
  bool Entered() const { return entered_; }
  // Clears the flag before the end of the scope.
  void Release() {
    if (entered_) flag_ = 0;
    entered_ = false;
  }
  ReentryGuard(const ReentryGuard&) = delete;
  ReentryGuard& operator=(const ReentryGuard&) = delete;

 private:
  T& flag_;
  bool entered_;
};

// Raises UiUpdateCounter for its lifetime.
class UiUpdateGuard : public ScopedCount<int32_t> {
 public:
  UiUpdateGuard() : ScopedCount<int32_t>(UiUpdateCounter) {}
};
inline bool UiUpdating() { return UiUpdateCounter > 0; }
