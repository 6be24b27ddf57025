/*
 * Creates, finds, empties and destroys the objects that the application knows by ID. The registry
 * maps IDs to objects, and an object enters it at creation and leaves it just before its memory is
 * freed. Sequences share items by counting holders, and dropping the last reference destroys an
 * item, which in turn drops the items inside it. This recursion is bounded per thread, and what
 * lies deeper waits in a list for the outermost call. The open calls keep a new object in an owner
 * until nothing can fail any more, and only then give out its ID.
 */
#include "message/object/objects.h"

#include "foundation/config/config.h"
#include "foundation/exported.h"
#include "foundation/library_state.h"
#include "foundation/log/log.h"
#include "foundation/services.h"
#include "foundation/text.h"
#include "message/definition/templates.h"
#include "message/object/attributes.h"
#include "message/object/private_blocks.h"
#include "message/object/transfer_syntax.h"
#include "message/value/get_values.h"
#include "message/value/storage.h"
#include "quexon/messages.h"
#include "quexon/records.h"
#include "quexon/tags.h"

namespace quexon {
namespace {

struct Objects {
  /// Reset and release free what is still open, but call none of the application's callbacks.
  ~Objects() {
    MsgObj* open = nullptr;
    // The first pass only takes objects out of the registry and links them; deletion waits for the
    // second. So no ID leads to an object while destructors run, and the registry is not walked
    // while its objects disappear.
    registry.forEach([&](MsgObj& object) {
      registry.remove(object.id);
      object.nextToDestroy = std::exchange(open, &object);
    });
    while (open) delete std::exchange(open, open->nextToDestroy);
  }

  Registry<MsgObj, RegistryKind::Message> registry;
};

constinit LibraryState<Objects> objects;

/// An application can nest items to any depth. A destruction follows them by recursion only so
/// far, and comes back for the deeper ones. That far is as deep as a decoder goes, whose own
/// recursion takes more of the stack: below it, records go back to the pools in the reverse of
/// the order in which the decoder took them (see freeAttributesBackwards).
struct Destruction {
  // The outermost object counts as a level of its own, hence 256 + 1 = 257.
  static constexpr int kMaxDepth = kMaxNestingDepth + 1;
  int depth = 0;
  MsgObj* postponed = nullptr;
};
// One per thread, so that objects freed on two threads at once do not mix their depths or their
// waiting lists.
QX_THREAD_LOCAL Destruction destruction;

void trace(const MsgObj& object, const char* event) {
  if (configBool(MSG_FILE_ITEM_OBJ_TRACE)) {
    QXlog(QX_LOG_T1, "%s %d was %s", kindName(object.kind), object.id, event);
  }
}

void traceReferences(ObjectKind kind, int32_t id, int32_t references) {
  if (configBool(MSG_FILE_ITEM_OBJ_TRACE)) {
    QXlog(QX_LOG_T1, "%s %d has %d references", kindName(kind), id, references);
  }
}

void logKept(int32_t itemId) {
  QXlog(QX_LOG_T1, "Item %d was not freed because a message is referencing it.", itemId);
}

void forgetItemIn(MsgObj& holder, MsgObj& item) {
  Lock lock(holder.lock);
  for (TagObj& sequence : holder.attributes) {
    if (sequence.vr != Vr::SQ) continue;
    if (configBool(ELIMINATE_ITEM_REFERENCES)) {
      removeItemsIf(
          sequence, [&](const MsgObj& held) { return &held == &item; }, false);
    }
    // The slot stays, so later values keep their positions: freeing the second of three items
    // leaves an item, a NULL and an item. The loop goes on after a hit, because a sequence may
    // hold the same item twice.
    for (size_t index = 0; index < sequence.values.size(); ++index) {
      if (sequence.values.view(index).item() != &item) continue;
      sequence.values.blank(index);
      // The count has to come down with each slot, as QXI_eliminateItemReferences takes 0 to mean
      // that nobody holds the item any more.
      --item.holders;
    }
  }
}

/// No value may point at a freed item: it is removed or, without ELIMINATE_ITEM_REFERENCES, NULL.
void QXI_eliminateItemReferences(MsgObj& item) {
  // The parent is tried first. If it was the only holder, the walk over every open object under
  // the global lock is not needed.
  if (MsgObj* parent = findObject(item.parentId)) forgetItemIn(*parent, item);
  if (item.holders == 0) return;
  Lock lock(S.msgObjSemaphore);
  objects->registry.forEach([&](MsgObj& holder) { forgetItemIn(holder, item); });
}

/// Records go back to the pools in the reverse of the order in which a decoder took them. Any other
/// order shuffles the pools a little with each object, until every record is a cache miss.
void freeAttributesBackwards(MsgObj& object) {
  while (!object.attributes.empty()) {
    const std::unique_ptr<TagObj> record = object.attributes.removeLast();
    if (record->vr != Vr::SQ) continue;
    for (size_t index = record->values.size(); index-- > 0;) {
      // The drop may destroy the item and so come back to this function for the item's own
      // attributes.
      if (MsgObj* item = record->values.view(index).item()) dropItem(*item, true);
    }
  }
}

// The order matters. References to the object go first, while it is still whole. dirInfo goes
// while the ID can still be found, and the ID goes before the memory does, so that no lookup can
// return a freed object.
void destroyNow(MsgObj& object) {
  if (object.isItem()) trace(object, "freed");
  if (object.holders > 0) QXI_eliminateItemReferences(object);
  // Where the application sees the order, it is that of the tags.
  if (configBool(USE_FREE_DATA_CALLBACK) || configBool(MSG_FILE_ITEM_OBJ_TRACE)) {
    for (TagObj& attribute : object.attributes) {
      QXI_FreeTagValues(object, attribute, {.freeItems = true});
    }
  }
  freeAttributesBackwards(object);
  if (!object.isItem()) trace(object, "freed");
  object.dirInfo.reset();
  objects->registry.remove(object.id);
  delete &object;
}

// Lack of success in applying a definition is reported as a problem of the info file, except for a
// system error, which keeps its own status.
QXStatus definitionOutcome(QXStatus status) {
  return status == QX_OK || status == QX_ERR_SYSTEM ? status : QX_ERR_MESSAGE_INFO_FILE;
}

QXStatus makeDicomdir(MsgObj& object) {
  QX_RETURN_IF_ERROR(decodePending(object));
  // A stored stream would otherwise count as existing directory information, and
  // QXI_InitDirectoryInfo would be skipped below.
  if (object.hasDirInfo(DirInfo::Kind::StoredStream)) object.dirInfo.reset();
  // Allocated ahead of time, so that nothing after QXI_InitDirectoryInfo can fail. The kind
  // changes last, and an object for which a step fails keeps its old one.
  auto fileBlock = object.fileBlock() ? nullptr : std::make_unique<FileBlock>();
  MsgObj::Extras& extras = object.needExtras();
  if (!object.dirInfo) QX_RETURN_IF_ERROR(QXI_InitDirectoryInfo(object));
  if (fileBlock) extras.fileBlock = std::move(fileBlock);
  object.kind = ObjectKind::Dicomdir;
  return QX_OK;
}

/// The door of the open calls: the ID is -1 unless the object comes into being.
template <class Open>
QXStatus opened(int32_t* id, Open open) {
  return exported([&] {
    if (!id) return QX_ERR_NULL_PARAMETER;
    *id = kNoId;
    // The conversion lets `open` return either an owner or a Result with one. Until release() the
    // owner keeps the object; from then on the application frees it by its ID.
    QX_ASSIGN_OR_RETURN(OwnedObject object, Result<OwnedObject>(open()));
    *id = object.release()->id;
    return QX_OK;
  });
}

// The same `refusal` answers an unknown ID and an object of the wrong kind: QX_Empty_Item on a
// file gives QX_ERR_ITEM_ID.
QXStatus emptied(int32_t id, ObjectKind kind, QXStatus refusal) {
  return exported([&] {
    QX_ASSIGN_OR_RETURN(MsgObj & object, objectOf(id, refusal));
    if (object.kind != kind) return refusal;
    QXI_EmptyObject(object);
    return QX_OK;
  });
}

/// The item borrows `lasting` if it is given, which must read as `name`.
Result<OwnedObject> openNamedItem(std::string_view name, const char* lasting) {
  OwnedObject item = QXI_CreateMsgObject(ObjectKind::Item);
  // The name that stands for none leaves the item as it was created, without a lookup or a
  // template.
  if (name == kNoService) return item;
  if (lasting) {
    item->borrowName(lasting);
  } else {
    item->setName(name);
  }
  // An unknown name is no error: the item opens without attributes, and only a warning is logged.
  if (QXI_CheckItemName(name) != QX_OK) {
    QXlog_Function("QX_Open_Item", QX_LOG_T7, "WARNING: No Item %s in info file.",
                   item->name.c_str());
  } else if (!configBool(FORCE_OPEN_EMPTY_ITEM)) {
    QX_RETURN_IF_ERROR(definitionOutcome(QXI_ApplyTemplate(*item)));
  }
  return item;
}

}  // namespace

void MsgObj::setName(std::string_view text) {
  String& copy = needExtras().nameCopy;
  copy.assign(text);
  // Set again each time, because assign may have moved the text to another buffer.
  name.text_ = copy.c_str();
}

void MsgObj::setNameAs(const MsgObj& other) {
  // Compares the pointers, not the texts: only a name that points into the extras is a copy that
  // would vanish with the other object.
  if (other.extras && other.name.c_str() == other.extras->nameCopy.c_str()) {
    setName(other.name.view());
  } else {
    borrowName(other.name.c_str());
  }
}

MsgObj* findObject(int32_t id) {
  const Objects* open = objects.ifBuilt();
  return open ? open->registry.find(id) : nullptr;
}

OwnedObject QXI_CreateMsgObject(ObjectKind kind) {
  auto object = std::make_unique<MsgObj>(kind);
  // An item, of which there may be millions, takes the size when it stores a value: extras for
  // each would double its cost.
  if (largeValuesGoToFile()) {
    object->largeValuesGoToFile = true;
    if (!object->isItem()) object->needExtras().largeValueSize = configInt(LARGE_DATA_SIZE);
  }
  object->id = objects->registry.add(*object);
  // The unique_ptr still owns the object at this point, so the exception frees it.
  if (object->id == kNoId) throw std::bad_alloc();
  trace(*object, "created");
  return OwnedObject(object.release());
}

// Takes a chain of 600 nested items in rounds. The first 257 go by recursion and number 258 is
// postponed. The outermost call then starts again from 258 and gets as far as 514, and a third
// round takes the rest.
void QXI_DestroyObject(MsgObj& object) noexcept {
  if (destruction.depth == Destruction::kMaxDepth) {
    object.nextToDestroy = std::exchange(destruction.postponed, &object);
    return;
  }
  ++destruction.depth;
  destroyNow(object);
  while (destruction.depth == 1 && destruction.postponed) {
    // The list moves on before destroyNow runs, because that call frees the object with the link
    // and may itself postpone others.
    destroyNow(*std::exchange(destruction.postponed, destruction.postponed->nextToDestroy));
  }
  --destruction.depth;
}

void QXI_FreeItemObject(MsgObj& item) noexcept {
  if (item.referenceCount() > 0) return logKept(item.id);
  QXI_DestroyObject(item);
}

void holdItem(MsgObj& item) noexcept {
  // Relaxed order is enough to add a holder, as the caller can already reach the item. The
  // ordering that matters is in dropItem.
  item.holders.fetch_add(1, std::memory_order_relaxed);
  traceReferences(item.kind, item.id, item.referenceCount());
}

void dropItem(MsgObj& item, bool freeWhenUnused) noexcept {
  // Two messages that share the item may be freed on two threads. Only the one that takes the last
  // reference may touch the item afterwards.
  const int32_t id = item.id;
  const ObjectKind kind = item.kind;
  const int32_t extra = item.extraReferences.load(std::memory_order_relaxed);
  // fetch_sub returns the count before the drop, so with 1 holder and no extra reference the
  // result is 1 - 1 + 0 = 0 and the item goes. Acquire and release make the other holders' writes
  // visible to the thread that destroys it. `extra` is read beforehand, since another thread may
  // free the item right after the drop.
  const int32_t references = item.holders.fetch_sub(1, std::memory_order_acq_rel) - 1 + extra;
  traceReferences(kind, id, references);
  if (!freeWhenUnused) return;
  if (references > 0) return logKept(id);
  QXI_DestroyObject(item);
}

QXStatus freeObject(int32_t* id, const char* call, QXStatus refusal) {
  if (!id) return QX_ERR_NULL_PARAMETER;
  QX_ASSIGN_OR_RETURN(MsgObj & object, objectOf(*id, refusal));
  if (object.kind == ObjectKind::SrItem) {
    QXlog(QX_LOG_ERROR, "Object is SR_ITEM, use QX_SRH_Free_SR instead of %s", call);
    return refusal;
  }
  if (object.kind == ObjectKind::Item) {
    // An item that is still referenced survives this, yet the call succeeds and clears the
    // caller's ID. The sequence that later drops the last reference can free it.
    QXI_FreeItemObject(object);
  } else {
    QXI_DestroyObject(object);
  }
  *id = kNoId;
  return QX_OK;
}

void setService(MsgObj& object, std::string_view service, uint16_t command) {
  const SopObj* entry = QXI_GetSOPEntryByName(service);
  object.setName(service);
  // An unknown service keeps its name and gets -1, which a listing shows as an unknown service.
  object.needExtras().serviceIndex = entry ? static_cast<int32_t>(entry->number) : -1;
  object.command = command;
  object.needsValidationPreparation = true;
}

QXStatus applyServiceDefinition(MsgObj& object, const char* call) {
  // A service and command without a definition are accepted: the object stays without the
  // template's attributes. The warning is left out for an object that has no name.
  if (QXI_CheckServiceCommand(object.name.view(), object.command) == QX_OK) {
    return definitionOutcome(QXI_ApplyTemplate(object));
  }
  if (!object.name.isNone()) {
    QXlog_Function(call, QX_LOG_T7, "WARNING: No Service %s, Command %s in info file.",
                   object.name.c_str(), commandNameOr(object.command, "(null)"));
  }
  return QX_OK;
}

Result<OwnedObject> openMessage(std::string_view service, uint16_t command) {
  if (!QXI_IsValidCommand(command)) return QX_ERR_COMMAND;
  OwnedObject message = QXI_CreateMsgObject(ObjectKind::Message);
  // Name and command must be in place before applyServiceDefinition, which looks up the definition
  // by them.
  setService(*message, service, command);
  QXI_AddCommandGroupTags(*message);
  QX_RETURN_IF_ERROR(applyServiceDefinition(*message, "QX_Open_Message"));
  return message;
}

Result<OwnedObject> openItem(std::string_view name) { return openNamedItem(name, nullptr); }

Result<OwnedObject> openItemOfLastingName(const char* name) { return openNamedItem(name, name); }

void QXI_EmptyObject(MsgObj& object) {
  Lock lock(object.lock);
  if (object.hasDirInfo(DirInfo::Kind::StoredStream)) object.dirInfo.reset();
  for (TagObj* next = object.attributes.first(); next;) {
    // The successor is fetched first, as QXI_RemoveTag may take the record out of the list.
    TagObj& attribute = *std::exchange(next, next->next);
    // Other attributes lose their values but stay in the list. Creator codes are kept unless
    // EMPTY_PRIVATE_CREATOR_CODES is set, since private attributes are identified by them.
    if (!isCreatorElement(attribute.tag)) {
      QXI_FreeTagValues(object, attribute, {.freeItems = true});
    } else if (configBool(EMPTY_PRIVATE_CREATOR_CODES)) {
      QXI_RemoveTag(object, attribute);
    }
  }
}

const char* kindName(ObjectKind kind) {
  // Indexed by the enumerator, so the names must stay in the order of ObjectKind.
  constexpr const char* kNames[] = {"MESSAGE", "ITEM", "DICOMDIR", "FILE", "SR"};
  return kNames[static_cast<size_t>(kind)];
}

Result<QX_TRANSFER_SYNTAX> encapsulatedSyntaxOf(MsgObj& object) {
  // The field counts for every kind of object, and only a file falls back on its UID attribute. A
  // known syntax that is not encapsulated is refused like a missing one.
  if (syntaxTraits(object.transferSyntax).encapsulated) return object.transferSyntax;
  if (object.kind != ObjectKind::File) return QX_ERR_TRANSFER_SYNTAX;
  const Result<String> uid = readText(object, QX_ATT_TRANSFER_SYNTAX_UID);
  const auto syntax = uid ? QXI_ConvertSyntaxToEnum(*uid) : std::nullopt;
  if (!syntax || !syntaxTraits(*syntax).encapsulated) return QX_ERR_TRANSFER_SYNTAX;
  return *syntax;
}

bool containsObject(const MsgObj& outer, const MsgObj& inner) {
  if (&outer == &inner) return true;
  // An object that no sequence holds cannot lie inside another, which spares the search.
  if (inner.holders == 0) return false;

  // A list of pending objects takes the place of recursion, so the nesting depth costs no stack.
  Vector<const MsgObj*> pending{&outer};
  HashSet<const MsgObj*> sharedAndSeen;
  while (!pending.empty()) {
    const MsgObj& object = *pending.back();
    pending.pop_back();
    for (const TagObj& attribute : object.attributes) {
      if (attribute.vr != Vr::SQ) continue;
      for (const ValueView value : attribute.values.views()) {
        const MsgObj* item = value.item();
        if (item == &inner) return true;
        // An item with one holder can be met only once and need not be remembered. A shared one
        // goes into the set, so that its content is searched once however many sequences hold it.
        if (item && (item->holders == 1 || sharedAndSeen.insert(item).second)) {
          pending.push_back(item);
        }
      }
    }
  }
  return false;
}

}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_Open_Message(int32_t* msgID, const char* service, uint16_t command) {
  return opened(msgID,
                [&] { return service ? openMessage(service, command) : QX_ERR_NULL_PARAMETER; });
}

QXStatus QX_CALL QX_Open_Empty_Message(int32_t* msgID) {
  return opened(msgID, [] { return QXI_CreateMsgObject(ObjectKind::Message); });
}

QXStatus QX_CALL QX_Open_Item(int32_t* itemID, const char* itemName) {
  return opened(itemID, [&] { return itemName ? openItem(itemName) : QX_ERR_NULL_PARAMETER; });
}

QXStatus QX_CALL QX_Open_Empty_Item(int32_t* itemID) {
  return opened(itemID, [] { return QXI_CreateMsgObject(ObjectKind::Item); });
}

QXStatus QX_CALL QX_Free_Message(int32_t* msgID) {
  return exported([&] { return freeObject(msgID, "QX_Free_Message", QX_ERR_MESSAGE_ID); });
}

QXStatus QX_CALL QX_Free_Item(int32_t* itemID) {
  return exported([&] { return freeObject(itemID, "QX_Free_Item", QX_ERR_ITEM_ID); });
}

QXStatus QX_CALL QX_Empty_Message(int32_t msgID) {
  return emptied(msgID, ObjectKind::Message, QX_ERR_MESSAGE_ID);
}

QXStatus QX_CALL QX_Empty_Item(int32_t itemID) {
  return emptied(itemID, ObjectKind::Item, QX_ERR_ITEM_ID);
}

// The service text is lent, not copied: a name kept in the object's extras lasts only until the
// name changes or the object is freed.
QXStatus QX_CALL QX_Get_Message_Service(int32_t msgID, const char** service, uint16_t* command) {
  return exported([&] {
    if (!service || !command) return QX_ERR_NULL_PARAMETER;
    QX_ASSIGN_OR_RETURN(const MsgObj& object, objectOf(msgID));
    if (object.isItem()) return QX_ERR_MESSAGE_ID;
    *service = object.name.c_str();
    *command = object.command;
    return QX_OK;
  });
}

QXStatus QX_CALL QX_Set_Service_Command(int32_t msgID, const char* service, uint16_t command) {
  return exported([&] {
    if (!service) return QX_ERR_NULL_PARAMETER;
    if (!QXI_IsValidCommand(command)) return QX_ERR_COMMAND;
    QX_ASSIGN_OR_RETURN(MsgObj & object, objectOf(msgID));
    if (object.isItem()) return QX_ERR_MESSAGE_ID;
    setService(object, service, command);

    const bool isDicomdir = object.kind == ObjectKind::Dicomdir;
    // The name decides the kind, in any mix of cases: "dicomdir" turns another object into a
    // DICOMDIR. Any other name turns a DICOMDIR back into a plain file, without its directory
    // information.
    if (equalsIgnoringCase(object.name.view(), "DICOMDIR")) {
      return isDicomdir ? QX_OK : makeDicomdir(object);
    }
    if (isDicomdir) {
      Lock lock(object.lock);
      object.dirInfo.reset();
      object.kind = ObjectKind::File;
    }
    return QX_OK;
  });
}

MsgObj* QX_CDECL QXI_msgObjPtr(int32_t msgID) { return findObject(msgID); }

QXStatus QX_CDECL QXI_SetItemReference(MsgObj* object, int32_t delta) {
  return exported([&] {
    if (!object) return QX_ERR_NULL_PARAMETER;
    // A negative delta takes references back. Reaching 0 does not free the item here; that takes a
    // later free or drop.
    object->extraReferences += delta;
    traceReferences(object->kind, object->id, object->referenceCount());
    return QX_OK;
  });
}
