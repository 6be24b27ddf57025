// A borrowed callable, for passing a lambda across a file boundary without allocation.
#pragma once

#include <type_traits>
#include <utility>

namespace quexon {

template <class Signature>
class FunctionRef;

/// The callable must outlive the reference: use it for parameters, not to keep a temporary.
template <class Return, class... Arguments>
class FunctionRef<Return(Arguments...)> {
 public:
  template <class Callable,
            class = std::enable_if_t<!std::is_same_v<std::remove_cvref_t<Callable>, FunctionRef> &&
                                     std::is_invocable_r_v<Return, Callable&, Arguments...>>>
  FunctionRef(Callable&& callable)
      : callable_(const_cast<void*>(static_cast<const void*>(&callable))),
        invoke_([](void* target, Arguments... arguments) -> Return {
          return (*static_cast<std::remove_reference_t<Callable>*>(target))(
              std::forward<Arguments>(arguments)...);
        }) {}

  Return operator()(Arguments... arguments) const {
    return invoke_(callable_, std::forward<Arguments>(arguments)...);
  }

 private:
  void* callable_;
  Return (*invoke_)(void*, Arguments...);
};

}  // namespace quexon
