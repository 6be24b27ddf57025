// The index over the content items of a structured report. Everything here is called with
// S.SRRecListSemaphore held.
#pragma once

#include "foundation/exported.h"
#include "message/object/msg_obj.h"
#include "message/sr/location.h"

namespace quexon {

/// A node. Its object owns it, and the object's kind is SrItem for as long. However a node ends,
/// it leaves its parent and turns its descendants into plain items, so no link dangles. That takes
/// no lock: whoever frees an object has its message to itself.
struct SrRecObj : Attachment {
  explicit SrRecObj(MsgObj& owner) : object(owner) {}
  ~SrRecObj() override;

  MsgObj& object;
  SrRecObj* root = this;
  SrRecObj* parent = nullptr;
  SrRecObj* previous = nullptr;
  SrRecObj* next = nullptr;
  SrRecObj* firstChild = nullptr;
  SrRecObj* lastChild = nullptr;
  uint32_t childCount = 0;

  /// Counted in the root. A cursor or a location from before the last one is out of date, which
  /// spares a deletion the visit to every node.
  uint64_t deletions = 0;
  uint64_t removals = 0;  ///< Deletions, and nodes that went with their objects.

  SrRecObj* cursor = nullptr;  ///< The child that the walk gives next.
  uint64_t cursorSetAt = 0;

  SrLocation location = SrLocation::ofRoot();
  uint64_t locatedAt = 0;
  uint32_t position = 1;  ///< Among the siblings, unless the parent's hasGaps is set.
  bool hasGaps = false;

  /// Where the parent's Content Sequence held the item when last seen. By-reference items that are
  /// not nodes make this differ from the position.
  size_t sequenceIndex = 0;
};

/// The door of the calls that work on a tree.
template <class Body>
QXStatus withTreeLock(Body&& body) noexcept {
  return exported([&] {
    Lock lock(S.SRRecListSemaphore);
    return body();
  });
}

Result<SrRecObj&> QXI_srRecObjPtr(int32_t id, QXStatus whenNone = QX_ERR_NOT_AN_SR_OBJECT);

/// Makes a plain message a root.
SrRecObj& makeRoot(MsgObj& message);

/// Makes the tree of a root a plain message again, and gives that.
Result<MsgObj&> dissolveTree(int32_t rootId);

/// The work of QX_SR_Add_Child; gives the child's object.
Result<MsgObj&> QXI_AddSrChild(int32_t parentId, int32_t childId);

/// The positions of a node and its ancestors in their Content Sequences, from the root's 1 down
/// (PS3.3 C.17.3.2.5). QX_ERR_ITEM_ID when one has been taken out of its sequence.
Result<Vector<uint32_t>> contentPathOf(SrRecObj& node);

/// The root of a node's tree, whose walk starts anew.
SrRecObj& rewoundRoot(SrRecObj& node);

/// The item at a position (from 1) of a Content Sequence; the walk of the parent goes on after it.
/// QX_ERR_OUT_OF_RANGE.
Result<MsgObj&> QXI_GetSrNthChild(MsgObj& parent, uint32_t position);

}  // namespace quexon
