// Making reports and content items. Each kind of content is a record that knows its node type,
// checks its arguments and stores its values.

#include "message/object/objects.h"
#include "message/sr/set_content.h"
#include "message/sr/tree.h"
#include "quexon/services.h"

namespace quexon {
namespace {

// Each pairs a sequence attribute with the item type of what goes into it, as InstanceContent does
// when it builds its place from kind.itemType.
constexpr ItemPlace kConceptCode{QX_ATT_CONCEPT_CODE_SEQUENCE, "CONCEPT_CODE_SEQUENCE"};
constexpr ItemPlace kMeasuredValue{QX_ATT_MEASURED_VALUE_SEQUENCE, "MEASURED_VALUE"};
constexpr ItemPlace kUnits{QX_ATT_MEASUREMENT_UNITS_CODE_SEQUENCE, "MEASURING_UNITS"};
constexpr ItemPlace kTemplate{QX_ATT_CONTENT_TEMPLATE_SEQUENCE, "CONTENT_TEMPLATE"};

// Lets a check answer a missing argument in one expression.
QXStatus needs(bool hasPointers) { return hasPointers ? QX_OK : QX_ERR_NULL_PARAMETER; }

// Shows the pattern of the records below: create calls check before any object exists, then type
// for the Value Type, and store last. A conceptName member is optional, and having one is what
// makes create write a concept name. This record serves text, dates, times, UIDs and person names,
// which differ in kind alone.
struct TextContent {
  ValueKind kind;
  Code conceptName;
  const char* text;

  QX_SR_NODE_TYPE type() const { return kind.type; }
  // Nothing is refused here: the text reaches put as the caller gave it, null included.
  QXStatus check() const { return QX_OK; }
  QXStatus store(MsgObj& node) const { return put(Which::First, node, kind.tag, text); }
};

struct CodeContent {
  Code conceptName;
  Code code;

  QX_SR_NODE_TYPE type() const { return QX_SR_NODE_CODE; }
  // The code itself must be complete, or no item is made. The concept name is treated more mildly:
  // without a value, create leaves it out.
  QXStatus check() const { return needs(code.isComplete()); }
  QXStatus store(MsgObj& node) const { return putCode(node, kConceptCode, code); }
};

// A number with its units, or a measured value that is deliberately empty when number is null.
struct NumberContent {
  Code conceptName;
  const char* number;
  Code units;

  QX_SR_NODE_TYPE type() const { return QX_SR_NODE_NUM; }
  // Units are needed only beside a number. A null number passes whatever the units are, while "5"
  // with incomplete units gives QX_ERR_NULL_PARAMETER.
  QXStatus check() const { return needs(!number || units.isComplete()); }
  QXStatus store(MsgObj& node) const {
    return putItem(Which::First, node, kMeasuredValue, [&](MsgObj& measured) {
      // Without a number the item gets no values, and units that the caller gave are dropped with
      // it.
      if (!number) return QX_OK;
      QX_RETURN_IF_ERROR(put(Which::First, measured, QX_ATT_NUMERIC_VALUE, number));
      return putCode(measured, kUnits, units);
    });
  }
};

// The length of the span decides how many values Graphic Data gets: two from PlaneContent,
// kSpaceDimensions from SpaceContent. The type goes first, so a type that cannot be written leaves
// the data unwritten too.
QXStatus putGraphic(MsgObj& node, QX_SR_GRAPHIC_TYPE type, std::span<const float> point) {
  QX_RETURN_IF_ERROR(putKeyword(node, QX_ATT_GRAPHIC_TYPE, kGraphicTypes, type));
  return putAll(Which::First, node, QX_ATT_GRAPHIC_DATA, point);
}

// Holds its point by value, since x and y arrive as separate arguments and store needs them side
// by side as a span.
struct PlaneContent {
  std::array<float, 2> point;
  QX_SR_GRAPHIC_TYPE graphicType;

  QX_SR_NODE_TYPE type() const { return QX_SR_NODE_SCOORD; }
  // The keyword itself is not wanted yet, only whether there is one, so that an unknown graphic
  // type is answered before an item is made.
  QXStatus check() const { return keywordOf(kGraphicTypes, graphicType).status(); }
  QXStatus store(MsgObj& node) const { return putGraphic(node, graphicType, point); }
};

// Borrows the caller's pointers, which is enough because the record lives no longer than the
// exported call that builds it.
struct SpaceContent {
  const char* frameOfReference;
  const float* point;
  QX_SR_GRAPHIC_TYPE graphicType;

  QX_SR_NODE_TYPE type() const { return QX_SR_NODE_SCOORD3D; }
  QXStatus check() const {
    QX_RETURN_IF_ERROR(keywordOf(kGraphicTypes, graphicType).status());
    // store makes a span of the pointer without looking at it, so a null point has to be stopped
    // here. A bad graphic type is reported ahead of it.
    return needs(point);
  }
  QXStatus store(MsgObj& node) const {
    // The frame of reference is optional: null leaves the attribute unwritten and the point is
    // stored all the same.
    if (frameOfReference) {
      QX_RETURN_IF_ERROR(
          put(Which::First, node, QX_ATT_REFERENCED_FRAME_OF_REFERENCE_UID, frameOfReference));
    }
    // The caller's array must hold kSpaceDimensions floats. The exported functions declare xyz[3],
    // but in C++ that is a plain pointer and the compiler checks no length.
    return putGraphic(node, graphicType, {point, kSpaceDimensions});
  }
};

// Value picks the overload of put: uint32_t for sample positions, const char* for time offsets and
// date-times. One value is stored for each item, whatever range type goes with it.
template <class Value>
struct TemporalContent {
  ValueKind kind;
  Value value;
  QX_SR_TEMPORAL_RANGE rangeType;

  QX_SR_NODE_TYPE type() const { return kind.type; }
  // Only the range type is looked at. The value goes to put unchecked, and a failure there comes
  // after create has given out the ID.
  QXStatus check() const { return keywordOf(kTemporalRanges, rangeType).status(); }
  QXStatus store(MsgObj& node) const {
    QX_RETURN_IF_ERROR(put(Which::First, node, kind.tag, value));
    return putKeyword(node, QX_ATT_TEMPORAL_RANGE_TYPE, kTemporalRanges, rangeType);
  }
};

// What sets the three kinds of reference apart: the node type, and the type of the item in the
// Referenced SOP Sequence. The sequence and the two UIDs in it are the same for all three.
struct InstanceKind {
  QX_SR_NODE_TYPE type;
  const char* itemType;
};
constexpr InstanceKind kComposite{QX_SR_NODE_COMPOSITE, "REF_SOP"};
constexpr InstanceKind kImage{QX_SR_NODE_IMAGE, "REF_IMAGE"};
constexpr InstanceKind kWaveform{QX_SR_NODE_WAVEFORM, "SOURCE_WAVEFORM"};

struct InstanceContent {
  InstanceKind kind;
  const char* sopClass;
  const char* sopInstance;

  QX_SR_NODE_TYPE type() const { return kind.type; }
  // A composite needs both UIDs; an image or a waveform may come without them. An image with a
  // class but no instance therefore passes, and store then writes neither.
  QXStatus check() const { return needs((sopClass && sopInstance) || type() != kComposite.type); }
  QXStatus store(MsgObj& node) const {
    // Both or nothing: the sequence is not touched for half a reference, and leaving it out counts
    // as success.
    if (!sopClass || !sopInstance) return QX_OK;
    const ItemPlace place{QX_ATT_REFERENCED_SOP_SEQUENCE, kind.itemType};
    return putItem(Which::First, node, place, [&](MsgObj& item) {
      QX_RETURN_IF_ERROR(put(Which::First, item, QX_ATT_REFERENCED_SOP_CLASS_UID, sopClass));
      return put(Which::First, item, QX_ATT_REFERENCED_SOP_INSTANCE_UID, sopInstance);
    });
  }
};

// Has no conceptName, so create writes none for a container. QX_SRH_Create_SR uses type and store
// directly on its message, without going through create, and puts the concept name itself.
struct ContainerContent {
  QX_SR_CONTINUITY continuity;
  const char* templateId;

  QX_SR_NODE_TYPE type() const { return QX_SR_NODE_CONTAINER; }
  QXStatus check() const { return QX_OK; }
  QXStatus store(MsgObj& node) const {
    // check lets every continuity through, so one that cannot be written shows up here. For a
    // content item that is after its ID has been given out; for a report the message is still
    // owned by QX_SRH_Create_SR.
    QX_RETURN_IF_ERROR(putKeyword(node, QX_ATT_CONTINUITY_OF_CONTENT, kContinuities, continuity));
    // The template is optional, and without its identifier the mapping resource is left out as
    // well.
    if (!templateId) return QX_OK;
    return putItem(Which::First, node, kTemplate, [&](MsgObj& item) {
      QX_RETURN_IF_ERROR(put(Which::First, item, QX_ATT_MAPPING_RESOURCE, "DCMR"));
      return put(Which::First, item, QX_ATT_TEMPLATE_IDENTIFIER, templateId);
    });
  }
};

/// Once the ID has been handed out, the item stays whatever becomes of its values.
template <class Content>
QXStatus create(const Content& content, int32_t* nodeId) {
  // Comes before nodeId is looked at, so refused content leaves *nodeId as it was, not 0. Later
  // failures find it set to 0 or to the new ID.
  QX_RETURN_IF_ERROR(content.check());
  return exported([&] {
    if (!nodeId) return QX_ERR_NULL_PARAMETER;
    *nodeId = 0;
    // The item is owned here until release, so a return before that point does not hand it to the
    // caller, and *nodeId still says 0.
    QX_ASSIGN_OR_RETURN(OwnedObject item, openItemOfLastingName(kContentItemType));
    // Decided at compile time by the record: text, code and number records have a conceptName,
    // while coordinates, references and containers skip the block altogether.
    if constexpr (requires { content.conceptName; }) {
      const Code& name = content.conceptName;
      // The value alone decides. A scheme or meaning without a value is ignored, and the item is
      // made without a concept name.
      if (name.value) QX_RETURN_IF_ERROR(putCode(*item, kConceptName, name));
    }
    QX_RETURN_IF_ERROR(putKeyword(*item, QX_ATT_VALUE_TYPE, kValueTypes, content.type()));
    *nodeId = item->id;
    // release comes before store runs, which is what keeps the item when store fails. The caller
    // then gets an error together with a usable ID, for an item that may hold only some of its
    // values.
    return content.store(*item.release());
  });
}

// Makes an item and hangs it under a parent, in that order. When create fails in store, the call
// ends before the item is attached: it has no parent, but *nodeId names it. The parent is not
// looked at until the item exists.
template <class Content>
QXStatus add(int32_t parentId, QX_SR_RELATIONSHIP relationship, const Content& content,
             int32_t* nodeId) {
  // Tested ahead of create, so that an unknown relationship leaves no item behind and *nodeId
  // untouched.
  QX_RETURN_IF_ERROR(keywordOf(kRelationships, relationship).status());
  QX_RETURN_IF_ERROR(create(content, nodeId));
  return QX_SRH_Add_Child(parentId, relationship, nodeId);
}

}  // namespace
}  // namespace quexon

using namespace quexon;

// Makes the root of a report, which is a message and not an item, and so does not go through
// create. The message stays owned until the last step: whatever fails on the way, the caller finds
// 0 in *rootID and has nothing to free.
QXStatus QX_CALL QX_SRH_Create_SR(const char* service, const char* templateID,
                                  QX_SR_CONTINUITY continuity, const char* conceptValue,
                                  const char* conceptScheme, const char* conceptMeaning,
                                  int32_t* rootID) {
  return withTreeLock([&] {
    if (!rootID) return QX_ERR_NULL_PARAMETER;
    *rootID = 0;
    OwnedObject message = QXI_CreateMsgObject(ObjectKind::Message);
    // Without a service the message gets no command here, but is filled and made a root like any
    // other.
    if (service) setService(*message, service, C_STORE_RQ);
    const ContainerContent container{continuity, templateID};
    QX_RETURN_IF_ERROR(putKeyword(*message, QX_ATT_VALUE_TYPE, kValueTypes, container.type()));
    QX_RETURN_IF_ERROR(container.store(*message));
    // Unlike in create, the concept name is put without a look at its value, so whatever putCode
    // answers to a missing one is the answer of the whole call.
    QX_RETURN_IF_ERROR(
        putCode(*message, kConceptName, {conceptValue, conceptScheme, conceptMeaning}));
    // Follows every step that can fail, so that a half-filled message never becomes a root. The
    // release after it hands the message over to the caller, who knows it by its ID.
    makeRoot(*message);
    *rootID = message.release()->id;
    return QX_OK;
  });
}

// The counterpart of QX_SRH_Create_SR.
QXStatus QX_CALL QX_SRH_Free_SR(int32_t rootID) {
  return withTreeLock([&] {
    // Comes first, since it turns the ID into the message: when it refuses the ID, the call ends
    // with nothing passed to QXI_DestroyObject.
    QX_ASSIGN_OR_RETURN(MsgObj & message, dissolveTree(rootID));
    QXI_DestroyObject(message);
    return QX_OK;
  });
}

// Like the other Create functions below, packs its arguments into a record and leaves the item
// without a parent. Its Add twin builds the same record and attaches the item as well, so a change
// to one record's arguments has to be made in both.
QXStatus QX_CALL QX_SRH_Create_TEXT_Node(const char* conceptValue, const char* conceptScheme,
                                         const char* conceptMeaning, const char* text,
                                         int32_t* nodeID) {
  return create(TextContent{kText, {conceptValue, conceptScheme, conceptMeaning}, text}, nodeID);
}
QXStatus QX_CALL QX_SRH_Add_TEXT_Child(int32_t parentID, QX_SR_RELATIONSHIP relationship,
                                       const char* conceptValue, const char* conceptScheme,
                                       const char* conceptMeaning, const char* text,
                                       int32_t* nodeID) {
  return add(parentID, relationship,
             TextContent{kText, {conceptValue, conceptScheme, conceptMeaning}, text}, nodeID);
}

// The date-time is passed on as text and its form is not examined here. The same holds for the
// date and time functions that follow.
QXStatus QX_CALL QX_SRH_Create_DATETIME_Node(const char* conceptValue, const char* conceptScheme,
                                             const char* conceptMeaning, const char* dateTime,
                                             int32_t* nodeID) {
  return create(TextContent{kDateTime, {conceptValue, conceptScheme, conceptMeaning}, dateTime},
                nodeID);
}
QXStatus QX_CALL QX_SRH_Add_DATETIME_Child(int32_t parentID, QX_SR_RELATIONSHIP relationship,
                                           const char* conceptValue, const char* conceptScheme,
                                           const char* conceptMeaning, const char* dateTime,
                                           int32_t* nodeID) {
  return add(parentID, relationship,
             TextContent{kDateTime, {conceptValue, conceptScheme, conceptMeaning}, dateTime},
             nodeID);
}

QXStatus QX_CALL QX_SRH_Create_DATE_Node(const char* conceptValue, const char* conceptScheme,
                                         const char* conceptMeaning, const char* date,
                                         int32_t* nodeID) {
  return create(TextContent{kDate, {conceptValue, conceptScheme, conceptMeaning}, date}, nodeID);
}
QXStatus QX_CALL QX_SRH_Add_DATE_Child(int32_t parentID, QX_SR_RELATIONSHIP relationship,
                                       const char* conceptValue, const char* conceptScheme,
                                       const char* conceptMeaning, const char* date,
                                       int32_t* nodeID) {
  return add(parentID, relationship,
             TextContent{kDate, {conceptValue, conceptScheme, conceptMeaning}, date}, nodeID);
}

QXStatus QX_CALL QX_SRH_Create_TIME_Node(const char* conceptValue, const char* conceptScheme,
                                         const char* conceptMeaning, const char* time,
                                         int32_t* nodeID) {
  return create(TextContent{kTime, {conceptValue, conceptScheme, conceptMeaning}, time}, nodeID);
}
QXStatus QX_CALL QX_SRH_Add_TIME_Child(int32_t parentID, QX_SR_RELATIONSHIP relationship,
                                       const char* conceptValue, const char* conceptScheme,
                                       const char* conceptMeaning, const char* time,
                                       int32_t* nodeID) {
  return add(parentID, relationship,
             TextContent{kTime, {conceptValue, conceptScheme, conceptMeaning}, time}, nodeID);
}

// Stores the UID as the item's own value, through kUid. The references further down put theirs
// into a sequence item instead.
QXStatus QX_CALL QX_SRH_Create_UIDREF_Node(const char* conceptValue, const char* conceptScheme,
                                           const char* conceptMeaning, const char* uid,
                                           int32_t* nodeID) {
  return create(TextContent{kUid, {conceptValue, conceptScheme, conceptMeaning}, uid}, nodeID);
}
QXStatus QX_CALL QX_SRH_Add_UIDREF_Child(int32_t parentID, QX_SR_RELATIONSHIP relationship,
                                         const char* conceptValue, const char* conceptScheme,
                                         const char* conceptMeaning, const char* uid,
                                         int32_t* nodeID) {
  return add(parentID, relationship,
             TextContent{kUid, {conceptValue, conceptScheme, conceptMeaning}, uid}, nodeID);
}

QXStatus QX_CALL QX_SRH_Create_PNAME_Node(const char* conceptValue, const char* conceptScheme,
                                          const char* conceptMeaning, const char* name,
                                          int32_t* nodeID) {
  return create(TextContent{kPersonName, {conceptValue, conceptScheme, conceptMeaning}, name},
                nodeID);
}
QXStatus QX_CALL QX_SRH_Add_PNAME_Child(int32_t parentID, QX_SR_RELATIONSHIP relationship,
                                        const char* conceptValue, const char* conceptScheme,
                                        const char* conceptMeaning, const char* name,
                                        int32_t* nodeID) {
  return add(parentID, relationship,
             TextContent{kPersonName, {conceptValue, conceptScheme, conceptMeaning}, name}, nodeID);
}

// The two triplets are easy to swap, as both are plain strings: the first names the concept and
// may lack a value, the second is the coded value and must be complete.
QXStatus QX_CALL QX_SRH_Create_CODE_Node(const char* conceptValue, const char* conceptScheme,
                                         const char* conceptMeaning, const char* codeValue,
                                         const char* codeScheme, const char* codeMeaning,
                                         int32_t* nodeID) {
  return create(CodeContent{{conceptValue, conceptScheme, conceptMeaning},
                            {codeValue, codeScheme, codeMeaning}},
                nodeID);
}
QXStatus QX_CALL QX_SRH_Add_CODE_Child(int32_t parentID, QX_SR_RELATIONSHIP relationship,
                                       const char* conceptValue, const char* conceptScheme,
                                       const char* conceptMeaning, const char* codeValue,
                                       const char* codeScheme, const char* codeMeaning,
                                       int32_t* nodeID) {
  return add(parentID, relationship,
             CodeContent{{conceptValue, conceptScheme, conceptMeaning},
                         {codeValue, codeScheme, codeMeaning}},
             nodeID);
}

// A null number makes an item whose measured value is empty, and the units are then ignored. To
// give a number, all of the units must be given too, as Code::isComplete judges them.
QXStatus QX_CALL QX_SRH_Create_NUM_Node(const char* conceptValue, const char* conceptScheme,
                                        const char* conceptMeaning, const char* number,
                                        const char* unitsValue, const char* unitsScheme,
                                        const char* unitsMeaning, int32_t* nodeID) {
  return create(NumberContent{{conceptValue, conceptScheme, conceptMeaning},
                              number,
                              {unitsValue, unitsScheme, unitsMeaning}},
                nodeID);
}
QXStatus QX_CALL QX_SRH_Add_NUM_Child(int32_t parentID, QX_SR_RELATIONSHIP relationship,
                                      const char* conceptValue, const char* conceptScheme,
                                      const char* conceptMeaning, const char* number,
                                      const char* unitsValue, const char* unitsScheme,
                                      const char* unitsMeaning, int32_t* nodeID) {
  return add(parentID, relationship,
             NumberContent{{conceptValue, conceptScheme, conceptMeaning},
                           number,
                           {unitsValue, unitsScheme, unitsMeaning}},
             nodeID);
}

// Stores a single point of two values, whatever graphicType says. There is no argument for further
// points.
QXStatus QX_CALL QX_SRH_Create_SCOORD_Node(float x, float y, QX_SR_GRAPHIC_TYPE graphicType,
                                           int32_t* nodeID) {
  return create(PlaneContent{{x, y}, graphicType}, nodeID);
}
QXStatus QX_CALL QX_SRH_Add_SCOORD_Child(int32_t parentID, QX_SR_RELATIONSHIP relationship, float x,
                                         float y, QX_SR_GRAPHIC_TYPE graphicType, int32_t* nodeID) {
  return add(parentID, relationship, PlaneContent{{x, y}, graphicType}, nodeID);
}

// Needs xyz even though the frame of reference may be null. The three floats are read during the
// call, so the array need not outlive it.
QXStatus QX_CALL QX_SRH_Create_SCOORD3D_Node(const char* frameOfReferenceUID, const float xyz[3],
                                             QX_SR_GRAPHIC_TYPE graphicType, int32_t* nodeID) {
  return create(SpaceContent{frameOfReferenceUID, xyz, graphicType}, nodeID);
}
QXStatus QX_CALL QX_SRH_Add_SCOORD3D_Child(int32_t parentID, QX_SR_RELATIONSHIP relationship,
                                           const char* frameOfReferenceUID, const float xyz[3],
                                           QX_SR_GRAPHIC_TYPE graphicType, int32_t* nodeID) {
  return add(parentID, relationship, SpaceContent{frameOfReferenceUID, xyz, graphicType}, nodeID);
}

// Takes one sample position as a number, whereas the time offset and date-time forms below take
// theirs as text.
QXStatus QX_CALL QX_SRH_Create_TCOORD_R_Node(uint32_t samplePosition,
                                             QX_SR_TEMPORAL_RANGE rangeType, int32_t* nodeID) {
  return create(TemporalContent<uint32_t>{kSamples, samplePosition, rangeType}, nodeID);
}
QXStatus QX_CALL QX_SRH_Add_TCOORD_R_Child(int32_t parentID, QX_SR_RELATIONSHIP relationship,
                                           uint32_t samplePosition, QX_SR_TEMPORAL_RANGE rangeType,
                                           int32_t* nodeID) {
  return add(parentID, relationship, TemporalContent<uint32_t>{kSamples, samplePosition, rangeType},
             nodeID);
}

QXStatus QX_CALL QX_SRH_Create_TCOORD_O_Node(const char* timeOffset, QX_SR_TEMPORAL_RANGE rangeType,
                                             int32_t* nodeID) {
  return create(TemporalContent<const char*>{kTimeOffsets, timeOffset, rangeType}, nodeID);
}
QXStatus QX_CALL QX_SRH_Add_TCOORD_O_Child(int32_t parentID, QX_SR_RELATIONSHIP relationship,
                                           const char* timeOffset, QX_SR_TEMPORAL_RANGE rangeType,
                                           int32_t* nodeID) {
  return add(parentID, relationship,
             TemporalContent<const char*>{kTimeOffsets, timeOffset, rangeType}, nodeID);
}

// Uses kDateTimes, the kind for a temporal coordinate with its range type. kDateTime, one letter
// shorter, belongs to QX_SRH_Create_DATETIME_Node, and TemporalContent would take either.
QXStatus QX_CALL QX_SRH_Create_TCOORD_D_Node(const char* dateTime, QX_SR_TEMPORAL_RANGE rangeType,
                                             int32_t* nodeID) {
  return create(TemporalContent<const char*>{kDateTimes, dateTime, rangeType}, nodeID);
}
QXStatus QX_CALL QX_SRH_Add_TCOORD_D_Child(int32_t parentID, QX_SR_RELATIONSHIP relationship,
                                           const char* dateTime, QX_SR_TEMPORAL_RANGE rangeType,
                                           int32_t* nodeID) {
  return add(parentID, relationship, TemporalContent<const char*>{kDateTimes, dateTime, rangeType},
             nodeID);
}

// The strict one of the three references: if either UID is null it gives QX_ERR_NULL_PARAMETER and
// no item is made.
QXStatus QX_CALL QX_SRH_Create_COMPOSITE_Node(const char* sopClassUID, const char* sopInstanceUID,
                                              int32_t* nodeID) {
  return create(InstanceContent{kComposite, sopClassUID, sopInstanceUID}, nodeID);
}
QXStatus QX_CALL QX_SRH_Add_COMPOSITE_Child(int32_t parentID, QX_SR_RELATIONSHIP relationship,
                                            const char* sopClassUID, const char* sopInstanceUID,
                                            int32_t* nodeID) {
  return add(parentID, relationship, InstanceContent{kComposite, sopClassUID, sopInstanceUID},
             nodeID);
}

// Null UIDs are accepted, and give an image item without a Referenced SOP Sequence.
QXStatus QX_CALL QX_SRH_Create_IMAGE_Node(const char* sopClassUID, const char* sopInstanceUID,
                                          int32_t* nodeID) {
  return create(InstanceContent{kImage, sopClassUID, sopInstanceUID}, nodeID);
}
QXStatus QX_CALL QX_SRH_Add_IMAGE_Child(int32_t parentID, QX_SR_RELATIONSHIP relationship,
                                        const char* sopClassUID, const char* sopInstanceUID,
                                        int32_t* nodeID) {
  return add(parentID, relationship, InstanceContent{kImage, sopClassUID, sopInstanceUID}, nodeID);
}

QXStatus QX_CALL QX_SRH_Create_WAVEFORM_Node(const char* sopClassUID, const char* sopInstanceUID,
                                             int32_t* nodeID) {
  return create(InstanceContent{kWaveform, sopClassUID, sopInstanceUID}, nodeID);
}
QXStatus QX_CALL QX_SRH_Add_WAVEFORM_Child(int32_t parentID, QX_SR_RELATIONSHIP relationship,
                                           const char* sopClassUID, const char* sopInstanceUID,
                                           int32_t* nodeID) {
  return add(parentID, relationship, InstanceContent{kWaveform, sopClassUID, sopInstanceUID},
             nodeID);
}

// Has no arguments for a concept name, and the item is made without one; only the root made by
// QX_SRH_Create_SR takes it along with the container's values.
QXStatus QX_CALL QX_SRH_Create_CONTAINER_Node(QX_SR_CONTINUITY continuity, const char* templateID,
                                              int32_t* nodeID) {
  return create(ContainerContent{continuity, templateID}, nodeID);
}
QXStatus QX_CALL QX_SRH_Add_CONTAINER_Child(int32_t parentID, QX_SR_RELATIONSHIP relationship,
                                            QX_SR_CONTINUITY continuity, const char* templateID,
                                            int32_t* nodeID) {
  return add(parentID, relationship, ContainerContent{continuity, templateID}, nodeID);
}
