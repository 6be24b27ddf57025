/*
 * Keeps the extended negotiation bytes that an application registers per service, and moves them
 * into presentation contexts. The store lives in the application's network state, is created by
 * the first successful QX_Set_Negotiation_Info and has its own lock; FindExtInfo copies bytes out
 * under that lock. A requestor's proposal takes its bytes from there, while
 * answerExtendedNegotiation uses them to replace what a requestor offered, except where
 * QX_Set_Negotiation_Info_For_Association has already set an answer. QX_Get_Negotiation_Info reads
 * the session's contexts and not the store.
 */
#include "network/association/negotiation_info.h"

#include <algorithm>

#include "foundation/exported.h"
#include "network/association/session.h"
#include "quexon/negotiation.h"

namespace quexon {
namespace {

/// It exists from an application's first registration on.
struct NegotiationEntries : AppState {
  SyncObject lock;
  // Keyed by SopObj::number. Bytes registered with length 0 leave an empty entry, which
  // FindExtInfo reports like a missing one but which can still be cleared.
  Map<uint32_t, Vector<uint8_t>> bytesByService;
};

/// An item's length has 16 bits.
Result<Vector<uint8_t>> copyOf(const void* bytes, uint32_t length) {
  // 65535 bytes still pass; 65536 are refused before anything is copied.
  if (length > UINT16_MAX) return QX_ERR_SYSTEM;
  const Bytes view = asBytes(bytes, length);
  return Vector<uint8_t>(view.begin(), view.end());
}

QXStatus withApplicationAndService(int32_t applicationId, const char* serviceName,
                                   FunctionRef<QXStatus(AppObj&, const SopObj&)> work) {
  if (!serviceName) return QX_ERR_NULL_PARAMETER;
  const AppPtr application = QXI_appObjPtr(applicationId);
  if (!application) return QX_ERR_APPLICATION_ID;
  const SopObj* service = QXI_GetSOPEntryByName(serviceName);
  return service ? work(*application, *service) : QX_ERR_SERVICE_NOT_CONFIGURED;
}

bool awaitsAnswer(const PresContext& context, std::string_view serviceName) {
  // An answer of length 0 leaves extendedInfo empty, so answerIsSet is what lets a later call
  // still find the context and replace that answer.
  if (!context.isAccepted() || (context.extendedInfo.empty() && !context.answerIsSet)) return false;
  const SopObj* service = QXI_GetSOPEntryByUID(context.abstractSyntax);
  return service && service->name == serviceName;
}

}  // namespace

Vector<uint8_t> FindExtInfo(const AppObj& application, const SopObj& service) {
  auto* entries = application.network.find<NegotiationEntries>();
  if (!entries) return {};
  const Lock lock(entries->lock);
  const auto found = entries->bytesByService.find(service.number);
  // The copy is made before the lock is released, so a concurrent set or clear cannot change the
  // bytes under the caller.
  return found != entries->bytesByService.end() ? found->second : Vector<uint8_t>();
}

void answerExtendedNegotiation(const AppObj& application, AssocParmsObj& parameters) {
  // Stays true after the last entry is cleared, because clearing erases map entries and not the
  // state itself.
  const bool hasEverRegistered = application.network.find<NegotiationEntries>() != nullptr;
  for (PresContext& context : parameters.contexts) {
    if (context.extendedInfo.empty() || context.answerIsSet) continue;
    // Once there has been a registration, a refused context keeps the requestor's bytes. Without
    // one, refused contexts are emptied like the accepted ones.
    if (hasEverRegistered && !context.isAccepted()) continue;
    const SopObj* service = QXI_GetSOPEntryByUID(context.abstractSyntax);
    context.extendedInfo = service ? FindExtInfo(application, *service) : Vector<uint8_t>();
  }
}

}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_Set_Negotiation_Info(int32_t applicationId, const char* serviceName,
                                         const void* bytes, uint32_t length) {
  return exported([&] {
    if (!bytes) return QX_ERR_NULL_PARAMETER;
    return withApplicationAndService(
        applicationId, serviceName, [&](AppObj& application, const SopObj& service) {
          // Copying before the state is fetched means that an overlong value neither creates the
          // state nor disturbs an earlier entry.
          QX_ASSIGN_OR_RETURN(Vector<uint8_t> copy, copyOf(bytes, length));
          auto& entries = application.network.get<NegotiationEntries>();
          const Lock lock(entries.lock);
          entries.bytesByService[service.number] = std::move(copy);
          return QX_OK;
        });
  });
}

QXStatus QX_CALL QX_Clear_Negotiation_Info(int32_t applicationId, const char* serviceName) {
  return exported([&] {
    return withApplicationAndService(
        applicationId, serviceName, [](AppObj& application, const SopObj& service) {
          auto* entries = application.network.find<NegotiationEntries>();
          if (!entries) return QX_ERR_NO_NEGOTIATION_INFO;
          const Lock lock(entries->lock);
          return entries->bytesByService.erase(service.number) ? QX_OK : QX_ERR_NO_NEGOTIATION_INFO;
        });
  });
}

QXStatus QX_CALL QX_Set_Negotiation_Info_For_Association(int32_t associationId,
                                                         const char* serviceName, const void* bytes,
                                                         uint32_t length) {
  return exported([&] {
    if (!serviceName || !bytes) return QX_ERR_NULL_PARAMETER;
    return withParameters(associationId, QX_ERR_NO_ASSOCIATION_REQUEST, [&](SesObj& session) {
      if (!session.isPending) return QX_ERR_NO_ASSOCIATION_REQUEST;
      for (PresContext& context : session.parameters->contexts) {
        // If several contexts qualify, the first one gets the answer, and a repeated call finds
        // that same one again and overwrites it.
        if (!awaitsAnswer(context, serviceName)) continue;
        // A length over the limit returns from here, before answerIsSet is set.
        QX_ASSIGN_OR_RETURN(context.extendedInfo, copyOf(bytes, length));
        context.answerIsSet = true;
        return QX_OK;
      }
      return QX_ERR_SERVICE_NOT_CONFIGURED;
    });
  });
}

QXStatus QX_CALL QX_Get_Negotiation_Info(int32_t associationId, const char* serviceName,
                                         const void** bytes, uint32_t* length) {
  return exported([&] {
    if (!serviceName || !bytes || !length) return QX_ERR_NULL_PARAMETER;
    return withParameters(associationId, QX_ERR_NO_EXTENDED_NEGOTIATION, [&](SesObj& session) {
      const SopObj* service = QXI_GetSOPEntryByName(serviceName);
      if (!service) return QX_ERR_SERVICE_NOT_CONFIGURED;
      const Vector<PresContext>& contexts = session.parameters->contexts;
      const auto context =
          std::ranges::find(contexts, std::string_view(service->uid), &PresContext::abstractSyntax);
      // The caller receives a pointer into the context's own vector, not a copy. It holds only
      // until that vector is changed or destroyed, for example by a new answer for the
      // association.
      if (context == contexts.end() || context->extendedInfo.empty()) {
        return QX_ERR_NO_EXTENDED_NEGOTIATION;
      }
      *bytes = context->extendedInfo.data();
      *length = static_cast<uint32_t>(context->extendedInfo.size());
      return QX_OK;
    });
  });
}
