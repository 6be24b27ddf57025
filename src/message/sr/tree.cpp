#include "message/sr/tree.h"

#include <algorithm>

#include "foundation/scope_exit.h"
#include "foundation/text.h"
#include "message/object/attributes.h"
#include "message/object/objects.h"
#include "message/value/set_values.h"
#include "message/value/storage.h"
#include "message/value/which.h"
#include "quexon/tags.h"

namespace quexon {
namespace {

SrRecObj* nodeOf(const MsgObj& object) {
  return object.extras ? object.extras->srNode.get() : nullptr;
}

TagObj* contentSequenceOf(MsgObj& object) {
  Result<TagObj&> sequence = findAttribute(object, QX_ATT_CONTENT_SEQUENCE);
  return sequence ? &*sequence : nullptr;
}

MsgObj* contentItemAt(MsgObj& object, size_t index) {
  const TagObj* sequence = contentSequenceOf(object);
  return sequence && index < sequence->values.size() ? sequence->values.view(index).item()
                                                     : nullptr;
}

/// Items move towards the front as others are deleted, so the search goes that way first.
std::optional<size_t> findInSequence(SrRecObj& node, const ValueList& items) {
  const auto holdsNode = [&](size_t index) { return items.view(index).item() == &node.object; };
  if (!items.empty() && holdsNode(0)) return 0;
  const size_t lastSeen = std::min(node.sequenceIndex + 1, items.size());
  for (size_t index = lastSeen; index-- > 0;) {
    if (holdsNode(index)) return node.sequenceIndex = index;
  }
  for (size_t index = lastSeen; index < items.size(); ++index) {
    if (holdsNode(index)) return node.sequenceIndex = index;
  }
  return std::nullopt;
}

void setCursor(SrRecObj& node, SrRecObj* child) {
  node.cursor = child;
  node.cursorSetAt = node.root->deletions;
}

uint32_t positionOf(SrRecObj& node) {
  SrRecObj& parent = *node.parent;
  if (!node.previous) return 1;
  if (!node.next) return parent.childCount;
  if (std::exchange(parent.hasGaps, false)) {
    uint32_t position = 0;
    for (SrRecObj* child = parent.firstChild; child; child = child->next) {
      child->position = ++position;
    }
  }
  return node.position;
}

const SrLocation& locationOf(SrRecObj& node) {
  const uint64_t now = node.root->removals;
  Vector<SrRecObj*> outOfDate;
  for (SrRecObj* at = &node; at->parent && at->locatedAt != now; at = at->parent) {
    outOfDate.push_back(at);
  }
  for (; !outOfDate.empty(); outOfDate.pop_back()) {
    SrRecObj& at = *outOfDate.back();
    at.location = at.parent->location.ofChild(positionOf(at));
    at.locatedAt = now;
  }
  return node.location;
}

/// The parent's location must be up to date.
void link(SrRecObj& parent, SrRecObj& child, size_t sequenceIndex) noexcept {
  child.root = parent.root;
  child.parent = &parent;
  child.previous = std::exchange(parent.lastChild, &child);
  (child.previous ? child.previous->next : parent.firstChild) = &child;
  child.position = ++parent.childCount;
  child.sequenceIndex = sequenceIndex;
  child.location = parent.location.ofChild(child.position);
  child.locatedAt = child.root->removals;
  child.object.kind = ObjectKind::SrItem;
  setCursor(parent, &child);
}

void unlink(SrRecObj& node) noexcept {
  SrRecObj& parent = *node.parent;
  (node.previous ? node.previous->next : parent.firstChild) = node.next;
  (node.next ? node.next->previous : parent.lastChild) = node.previous;
  if (parent.cursor == &node) parent.cursor = node.next;
  if (node.next) parent.hasGaps = true;
  --parent.childCount;
  ++node.root->removals;
}

void release(SrRecObj& node) noexcept {
  MsgObj& object = node.object;
  object.kind = node.parent ? ObjectKind::Item : ObjectKind::Message;
  object.extras->srNode.reset();
}

/// Leaves first and without recursion, since a tree may be of any depth.
void QXI_ReleaseSrSubtree(SrRecObj& node) noexcept {
  for (SrRecObj* at = &node; node.firstChild;) {
    while (at->firstChild) at = at->firstChild;
    release(*std::exchange(at, at->parent));
  }
}

/// Depth first. A node has as many children as items of its sequence have been dealt with.
void QXI_BuildSrSubtree(SrRecObj& root) {
  for (SrRecObj* at = &root; at;) {
    MsgObj* item = contentItemAt(at->object, at->childCount);
    if (item && item->kind == ObjectKind::Item) {
      link(*at, item->needExtras().srNode.emplace(*item), at->childCount);
      at = at->lastChild;
    } else {
      at = at->parent;
    }
  }
}

void deleteNode(SrRecObj& node) {
  MsgObj& parent = node.parent->object;
  TagObj* sequence = contentSequenceOf(parent);
  const auto index = sequence ? findInSequence(node, sequence->values) : std::nullopt;
  ++node.root->deletions;
  release(node);
  if (!index) return;
  sequence->cursor = {.number = static_cast<uint32_t>(*index + 1)};
  QXI_DeleteValue(parent, *sequence, true);
}

Result<MsgObj&> plainMessage(int32_t id) {
  QX_ASSIGN_OR_RETURN(MsgObj & message, objectOf(id));
  if (message.kind != ObjectKind::Message) return QX_ERR_MESSAGE_ID;
  return message;
}

QXStatus walk(Which which, int32_t nodeId, int32_t* childId, int* isLast) {
  return withTreeLock([&] {
    if (!childId || !isLast) return QX_ERR_NULL_PARAMETER;
    if (which == Which::Next) *isLast = 0;
    QX_ASSIGN_OR_RETURN(SrRecObj & node, QXI_srRecObjPtr(nodeId));
    if (which == Which::First) setCursor(node, node.firstChild);
    const SrRecObj* child = node.cursorSetAt == node.root->deletions ? node.cursor : nullptr;
    setCursor(node, child ? child->next : nullptr);
    *childId = child ? child->object.id : 0;
    *isLast = !node.cursor;
    return QX_OK;
  });
}

}  // namespace

SrRecObj::~SrRecObj() {
  QXI_ReleaseSrSubtree(*this);
  if (parent) unlink(*this);
}

Result<SrRecObj&> QXI_srRecObjPtr(int32_t id, QXStatus whenNone) {
  const MsgObj* object = findObject(id);
  SrRecObj* node = object ? nodeOf(*object) : nullptr;
  if (!node) return whenNone;
  return *node;
}

SrRecObj& makeRoot(MsgObj& message) {
  SrRecObj& root = message.needExtras().srNode.emplace(message);
  message.kind = ObjectKind::SrItem;
  return root;
}

Result<MsgObj&> dissolveTree(int32_t rootId) {
  QX_ASSIGN_OR_RETURN(SrRecObj & root, QXI_srRecObjPtr(rootId));
  if (root.parent) return QX_ERR_NOT_AN_SR_OBJECT;
  MsgObj& message = root.object;
  release(root);
  return message;
}

Result<MsgObj&> QXI_AddSrChild(int32_t parentId, int32_t childId) {
  if (childId < 1) return QX_ERR_ITEM_ID;
  QX_ASSIGN_OR_RETURN(SrRecObj & parent, QXI_srRecObjPtr(parentId));
  QX_ASSIGN_OR_RETURN(MsgObj & item, objectOf(childId, QX_ERR_ITEM_ID));
  if (nodeOf(item)) return QX_ERR_ITEM_ID;

  locationOf(parent);
  MsgObj::Extras& extras = item.needExtras();
  Attached<SrRecObj> child;
  child.emplace(item);
  QX_RETURN_IF_ERROR(
      QXI_SetValueByType(Which::Next, parent.object, QX_ATT_CONTENT_SEQUENCE, childId));
  extras.srNode = std::move(child);
  link(parent, *extras.srNode, contentSequenceOf(parent.object)->values.size() - 1);
  return item;
}

Result<Vector<uint32_t>> contentPathOf(SrRecObj& node) {
  Vector<uint32_t> path;
  for (SrRecObj* at = &node; at->parent; at = at->parent) {
    const TagObj* sequence = contentSequenceOf(at->parent->object);
    const auto index = sequence ? findInSequence(*at, sequence->values) : std::nullopt;
    if (!index) return QX_ERR_ITEM_ID;
    path.push_back(static_cast<uint32_t>(*index + 1));
  }
  path.push_back(1);
  std::ranges::reverse(path);
  return path;
}

SrRecObj& rewoundRoot(SrRecObj& node) {
  setCursor(*node.root, node.root->firstChild);
  return *node.root;
}

Result<MsgObj&> QXI_GetSrNthChild(MsgObj& parent, uint32_t position) {
  MsgObj* item = position > 0 ? contentItemAt(parent, position - 1) : nullptr;
  if (SrRecObj* node = nodeOf(parent)) {
    const SrRecObj* child = item ? nodeOf(*item) : nullptr;
    setCursor(*node, child && child->parent == node ? child->next : nullptr);
  }
  if (!item) return QX_ERR_OUT_OF_RANGE;
  return *item;
}

}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_SR_Add_Root(int32_t msgID, int32_t* rootID) {
  return withTreeLock([&] {
    if (!rootID) return QX_ERR_NULL_PARAMETER;
    QX_ASSIGN_OR_RETURN(MsgObj & message, plainMessage(msgID));
    *rootID = makeRoot(message).object.id;
    return QX_OK;
  });
}

QXStatus QX_CALL QX_Message_To_SR(int32_t msgID) {
  return withTreeLock([&] {
    QX_ASSIGN_OR_RETURN(MsgObj & message, plainMessage(msgID));
    SrRecObj& root = makeRoot(message);
    ScopeExit dropHalfATree([&] { release(root); });
    QXI_BuildSrSubtree(root);
    dropHalfATree.dismiss();
    return QX_OK;
  });
}

QXStatus QX_CALL QX_SR_To_Message(int32_t rootID) {
  return withTreeLock([&] { return dissolveTree(rootID).status(); });
}

QXStatus QX_CALL QX_SR_Add_Child(int32_t parentID, int32_t itemID) {
  return withTreeLock([&] { return QXI_AddSrChild(parentID, itemID).status(); });
}

QXStatus QX_CALL QX_SR_Delete_Child(int32_t nodeID) {
  return withTreeLock([&] {
    QX_ASSIGN_OR_RETURN(SrRecObj & node, QXI_srRecObjPtr(nodeID));
    if (!node.parent) return QX_ERR_MESSAGE_ID;
    deleteNode(node);
    return QX_OK;
  });
}

QXStatus QX_CALL QX_SR_Get_Root(int32_t nodeID, int32_t* rootID) {
  return withTreeLock([&] {
    if (nodeID == 0 || !rootID) return QX_ERR_NULL_PARAMETER;
    QX_ASSIGN_OR_RETURN(SrRecObj & node, QXI_srRecObjPtr(nodeID));
    *rootID = rewoundRoot(node).object.id;
    return QX_OK;
  });
}

QXStatus QX_CALL QX_SR_Get_First_Child(int32_t nodeID, int32_t* childID, int* isLast) {
  return walk(Which::First, nodeID, childID, isLast);
}

QXStatus QX_CALL QX_SR_Get_Next_Child(int32_t nodeID, int32_t* childID, int* isLast) {
  return walk(Which::Next, nodeID, childID, isLast);
}

QXStatus QX_CALL QX_SR_Get_Child_Count(int32_t nodeID, int32_t* count) {
  return withTreeLock([&] {
    if (!count) return QX_ERR_NULL_PARAMETER;
    QX_ASSIGN_OR_RETURN(const SrRecObj& node, QXI_srRecObjPtr(nodeID, QX_ERR_SR_ID_UNAVAILABLE));
    *count = static_cast<int32_t>(node.childCount);
    return QX_OK;
  });
}

QXStatus QX_CALL QX_SR_Get_Location(int32_t nodeID, int32_t bufferSize, char* buffer) {
  return withTreeLock([&] {
    if (bufferSize == 0 || !buffer) return QX_ERR_NULL_PARAMETER;
    QX_ASSIGN_OR_RETURN(SrRecObj & node, QXI_srRecObjPtr(nodeID));
    const int32_t size =
        bufferSize < 0 ? QX_SR_LOCATION_SIZE : std::min(bufferSize, QX_SR_LOCATION_SIZE);
    QXI_StrCopy(buffer, locationOf(node).text(), static_cast<size_t>(size));
    return QX_OK;
  });
}
