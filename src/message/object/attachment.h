// State that other topics hang on an object or attribute, and that is freed with it.
#pragma once

#include <memory>

#include "foundation/memory/buffer.h"

namespace quexon {

struct Attachment : BufferRecord {
  Attachment() = default;
  Attachment(const Attachment&) = delete;
  Attachment& operator=(const Attachment&) = delete;
  virtual ~Attachment() = default;
};

/// Owns a T, which derives from Attachment. Only code that reaches into it needs T's definition,
/// so the object model can own what higher layers define.
template <class T>
class Attached {
 public:
  explicit operator bool() const { return owned_ != nullptr; }
  T* get() const { return static_cast<T*>(owned_.get()); }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }

  template <class... Arguments>
  T& emplace(Arguments&&... arguments) {
    owned_ = std::make_unique<T>(std::forward<Arguments>(arguments)...);
    return *get();
  }

  void reset() { owned_.reset(); }

 private:
  std::unique_ptr<Attachment> owned_;
};

/// Holds nothing: what readers of a record that was never made see.
template <class T>
inline const Attached<T> kNothingAttached{};

}  // namespace quexon
