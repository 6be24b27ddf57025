// The life of objects: creating, finding, emptying and destroying them.
#pragma once

#include <memory>

#include "foundation/function_ref.h"
#include "foundation/result.h"
#include "message/object/msg_obj.h"

namespace quexon {

/// The object of an ID, or null. It takes no lock.
MsgObj* findObject(int32_t id);

/// The object of an ID, or the given status.
inline Result<MsgObj&> objectOf(int32_t id, QXStatus whenUnknown = QX_ERR_MESSAGE_ID) {
  MsgObj* object = findObject(id);
  if (!object) return whenUnknown;
  return *object;
}

/// Destroys an object and the items that only it refers to, sends FREE_DATA and ends their IDs.
/// Sequence values that still point at the object lose it.
void QXI_DestroyObject(MsgObj& object) noexcept;

/// As QXI_DestroyObject, but an item that is still referenced is kept.
void QXI_FreeItemObject(MsgObj& item) noexcept;

/// The work of the free calls, for an object of any kind. An unknown ID, and a node of a report
/// (which is logged with the name of the call), answer `refusal`.
QXStatus freeObject(int32_t* id, const char* call, QXStatus refusal);

/// Holds a new object until its ID is handed out (`release()->id`) or a sequence takes it.
struct ObjectDestroyer {
  void operator()(MsgObj* object) const { QXI_DestroyObject(*object); }
};
using OwnedObject = std::unique_ptr<MsgObj, ObjectDestroyer>;

/// An empty object without a service. Lack of memory or of IDs throws std::bad_alloc.
OwnedObject QXI_CreateMsgObject(ObjectKind kind);

/// The work of QX_Open_Message and QX_Open_Item. The object keeps a copy of the name.
Result<OwnedObject> openMessage(std::string_view service, uint16_t command);
Result<OwnedObject> openItem(std::string_view name);

/// As openItem, for a name that lasts until reset or release, such as a definition's, which the
/// item borrows rather than copies.
Result<OwnedObject> openItemOfLastingName(const char* name);

/// Sets name, service number and command, and nothing else.
void setService(MsgObj& object, std::string_view service, uint16_t command);

/// Fills a new message or file from the definition of its service and command; when there is none,
/// says so at T7 under the name of the call.
QXStatus applyServiceDefinition(MsgObj& object, const char* call);

/// Drops the values, a stored stream and (EMPTY_PRIVATE_CREATOR_CODES) the creator elements.
void QXI_EmptyObject(MsgObj& object);

/// "MESSAGE", "ITEM", "DICOMDIR", "FILE" or "SR".
const char* kindName(ObjectKind kind);

/// The syntax that governs the object's pixel data: its own or, for a file whose own is not
/// encapsulated, that of (0002,0010). QX_ERR_TRANSFER_SYNTAX unless that is encapsulated.
Result<QX_TRANSFER_SYNTAX> encapsulatedSyntaxOf(MsgObj& object);

/// Whether `inner` is `outer` or lies, at any depth, in its sequences.
bool containsObject(const MsgObj& outer, const MsgObj& inner);

/// A sequence value takes or lets go of an item. For storage.cpp, which keeps the values.
void holdItem(MsgObj& item) noexcept;
void dropItem(MsgObj& item, bool freeWhenUnused) noexcept;

}  // namespace quexon
