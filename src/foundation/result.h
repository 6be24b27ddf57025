// A value or the status that says why there is none, and the macros that pass a status up.
#pragma once

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>

#include "quexon/status.h"

namespace quexon {

/// T may be a reference. A status other than QX_OK converts to a failed result.
template <class T>
class [[nodiscard]] Result {
  static constexpr bool kIsReference = std::is_reference_v<T>;
  using Value = std::remove_reference_t<T>;

 public:
  Result(QXStatus failure) : status_(failure) { assert(failure != QX_OK); }

  template <class U>
  requires(!kIsReference && !std::is_same_v<std::remove_cvref_t<U>, QXStatus> &&
           std::is_convertible_v<U, Value>) Result(U&& value)
      : value_(std::forward<U>(value)) {}

  Result(Value& value) requires kIsReference : value_(&value) {}

  explicit operator bool() const { return status_ == QX_OK; }
  QXStatus status() const { return status_; }

  decltype(auto) operator*() & { return *value_; }
  decltype(auto) operator*() const& { return *value_; }
  T operator*() && { return static_cast<T&&>(*value_); }
  auto* operator->() { return &*value_; }
  auto* operator->() const { return &*value_; }

 private:
  QXStatus status_ = QX_OK;
  std::conditional_t<kIsReference, Value*, std::optional<Value>> value_{};
};

}  // namespace quexon

#define QX_CONCATENATE_(left, right) left##right
#define QX_CONCATENATE(left, right) QX_CONCATENATE_(left, right)

/// Returns the status of the expression unless it is QX_OK.
#define QX_RETURN_IF_ERROR(...)                                                      \
  do {                                                                               \
    if (const QXStatus failure_ = (__VA_ARGS__); failure_ != QX_OK) return failure_; \
  } while (false)

/// Declares or assigns `target` from a Result, or returns its status.
#define QX_ASSIGN_OR_RETURN(target, ...) \
  QX_ASSIGN_OR_RETURN_(QX_CONCATENATE(result_, __LINE__), target, __VA_ARGS__)
#define QX_ASSIGN_OR_RETURN_(result, target, ...) \
  auto result = (__VA_ARGS__);                    \
  if (!result) return result.status();            \
  target = *std::move(result)
