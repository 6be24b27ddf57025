#include "foundation/library_state.h"

namespace quexon {
namespace {

constinit std::atomic<LibraryStateBase*> newestState{nullptr};

}  // namespace

void LibraryStateBase::build(Step construct, Step destroy) {
  const Lock lock(building_);
  if (isBuilt()) return;
  construct(*this);
  destroy_ = destroy;
  older_ = newestState.load();
  while (!newestState.compare_exchange_weak(older_, this)) {
  }
  built_.store(true, std::memory_order_release);
}

void destroyLibraryStates() noexcept {
  // A destructor may build another state, which then is the newest.
  while (LibraryStateBase* state = newestState.load()) {
    newestState = state->older_;
    state->destroy_(*state);
    state->built_ = false;
  }
}

}  // namespace quexon
