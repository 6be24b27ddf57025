#include "foundation/lock.h"

#include "foundation/memory/central_pool.h"

namespace quexon {

constinit GlobalLocks S;

void SyncObject::waitAndTake() noexcept {
  // Most locks are held for far less time than a sleep and a wake-up take.
  constexpr int kSpins = 200;
  for (int spin = 0; spin < kSpins; ++spin) {
    if (state_.load(std::memory_order_relaxed) == kFree && take()) return;
    platform::pause();
  }
  while (state_.exchange(kAwaited, std::memory_order_acquire) != kFree) {
    platform::waitWhile(state_, kAwaited);
  }
}

namespace {

// clang-format off
#define GLOBAL(name) {"S." #name, &S.name}
#define POOL(name) {"S." #name "Block.Semaphore", &centralPool(Pool::name).lock()}
constexpr NamedLock kNamedLocks[] = {
    GLOBAL(mallocSemaphore), POOL(CObList), POOL(CNode), GLOBAL(dictionSemaphore),
    GLOBAL(logSemaphore), GLOBAL(sesObjSemaphore), GLOBAL(appObjSemaphore),
    POOL(AssocParmsObj), POOL(AssocReqObj), POOL(AssocObj), POOL(AppObj), POOL(ExtInfoObj),
    POOL(SesObj), POOL(RemAppObj), POOL(ServListObj), POOL(SyntaxListObj), POOL(ContextObj),
    POOL(UidObj),
    POOL(b4), POOL(b8), POOL(b12), POOL(b16), POOL(b20), POOL(b24), POOL(b32), POOL(b40), POOL(b64),
    POOL(b256), POOL(b512), POOL(b2K), POOL(b4K), POOL(b8K), POOL(b12K), POOL(b16K), POOL(b20K),
    POOL(b24K), POOL(b28K), POOL(bPixel),
    GLOBAL(msgObjSemaphore), POOL(ValErrObj), POOL(TagObj), POOL(ValidValueObj), POOL(FileValueObj),
    POOL(FileObj), POOL(CBObj), POOL(MsgObj), POOL(HashObj), POOL(ValTagObj), POOL(SopObj),
    POOL(ItemObj), {"S.CreatorBlock.Semaphore", &centralPool(Pool::CreatorObj).lock()},
    POOL(SentRcvMsgObj), GLOBAL(entityObjSemaphore), POOL(EntityObj), GLOBAL(appInfoListSemaphore),
    GLOBAL(syntaxListHeadSemaphore), GLOBAL(serviceListHeadSemaphore),
    GLOBAL(serviceNameListHeadSemaphore), GLOBAL(SRRecListSemaphore), POOL(TCPObj),
    GLOBAL(ListenPortListSemaphore), GLOBAL(DirModelInitSemaphore), GLOBAL(captureSemaphore),
    GLOBAL(charParamSemaphore),
};
#undef GLOBAL
#undef POOL
// clang-format on

static_assert(std::size(kNamedLocks) == kPoolCount + sizeof(GlobalLocks) / sizeof(GlobalLock));

}  // namespace

std::span<const NamedLock> namedLocks() noexcept { return kNamedLocks; }

}  // namespace quexon
