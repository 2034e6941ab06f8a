#pragma once
// A program-wide instance with reference counting: the first Acquire creates the object (and
// runs its start-up hook, such as loading the settings), later calls return the same object and
// count a reference, and the last Release runs the shut-down hook (such as saving the settings)
// and destroys it. Engines themselves are ordinary classes; only the app uses these holders.
#include <functional>
#include <memory>
#include <utility>

namespace quill::core {

template <typename T>
class CountedInstance {
 public:
  using Factory = std::function<std::unique_ptr<T>()>;
  using Hook = std::function<void(T&)>;

  explicit CountedInstance(Factory factory, Hook onFirstCreate = {}, Hook onLastRelease = {})
      : factory_(std::move(factory)),
        onFirstCreate_(std::move(onFirstCreate)),
        onLastRelease_(std::move(onLastRelease)) {}

  T& Acquire() {
    if (count_ == 0) {
      instance_ = factory_();
      if (onFirstCreate_) onFirstCreate_(*instance_);
    }
    ++count_;
    return *instance_;
  }

  // Releasing more often than acquiring does nothing.
  void Release() {
    if (count_ == 0) return;
    if (--count_ == 0) {
      if (onLastRelease_) onLastRelease_(*instance_);
      instance_.reset();
    }
  }

  int Count() const { return count_; }
  T* Get() const { return instance_.get(); }

 private:
  Factory factory_;
  Hook onFirstCreate_;
  Hook onLastRelease_;
  std::unique_ptr<T> instance_;
  int count_ = 0;
};

}  // namespace quill::core
