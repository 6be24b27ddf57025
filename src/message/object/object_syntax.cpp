/*
 * Reads, sets and clears the transfer syntax of an object, which is kept either in a field of its
 * record or in an attribute that holds the UID. placeOf chooses between the two from the object's
 * kind and content, anew at each call, and reading and setting both follow its answer. The
 * exported calls look up the object by its ID and leave the rest to these functions.
 */
#include "message/object/object_syntax.h"

#include "foundation/exported.h"
#include "message/object/attributes.h"
#include "message/object/objects.h"
#include "message/object/transfer_syntax.h"
#include "message/value/get_values.h"
#include "message/value/set_values.h"
#include "quexon/tags.h"

namespace quexon {
namespace {

/// Where an object keeps its syntax.
enum class Place { Nowhere, Object, Attribute };

Place placeOf(MsgObj& object) {
  if (object.kind == ObjectKind::Message) return Place::Object;
  if (object.kind == ObjectKind::File) return Place::Attribute;
  if (object.kind != ObjectKind::Item) return Place::Nowhere;
  // Pixel data comes before the private sequence: an item that has both uses the field. The answer
  // can therefore change when pixel data is added to an item or removed from it.
  if (findAttribute(object, QX_ATT_PIXEL_DATA)) return Place::Object;
  return object.privateSequenceTag == Tag{} ? Place::Nowhere : Place::Attribute;
}

QXStatus resetObjectSyntax(MsgObj& object) {
  // The UID attribute of a file is left as it is, and the status tells whether it names a known
  // syntax.
  if (object.kind == ObjectKind::File) return objectSyntax(object).status();
  if (placeOf(object) != Place::Object) return QX_ERR_MESSAGE_ID;
  object.transferSyntax = kNoSyntax;
  return QX_OK;
}

}  // namespace

Result<QX_TRANSFER_SYNTAX> objectSyntax(MsgObj& object) {
  const Place place = placeOf(object);
  if (place == Place::Nowhere) return QX_ERR_MESSAGE_ID;
  QX_TRANSFER_SYNTAX syntax = object.transferSyntax;
  if (place == Place::Attribute) {
    QX_ASSIGN_OR_RETURN(const String uid, readText(object, QX_ATT_TRANSFER_SYNTAX_UID));
    // A UID that is not recognised ends as kNoSyntax, and so gives the same error as a syntax that
    // was never set.
    syntax = QXI_ConvertSyntaxToEnum(uid).value_or(kNoSyntax);
  }
  if (syntax == kNoSyntax) return QX_ERR_TRANSFER_SYNTAX;
  return syntax;
}

QXStatus setObjectSyntax(MsgObj& object, QX_TRANSFER_SYNTAX syntax) {
  // A syntax without a UID is refused for every kind of object, even where only the field would be
  // set.
  const std::string uid = syntaxUid(syntax);
  if (uid.empty()) return QX_ERR_TRANSFER_SYNTAX;
  const Place place = placeOf(object);
  if (place == Place::Nowhere) return QX_ERR_MESSAGE_ID;
  if (place == Place::Attribute) {
    return setValue(object, QX_ATT_TRANSFER_SYNTAX_UID, std::string_view(uid));
  }
  object.transferSyntax = syntax;
  return QX_OK;
}

}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_Get_Message_Transfer_Syntax(int32_t msgID, QX_TRANSFER_SYNTAX* syntax) {
  return exported([&] {
    if (!syntax) return QX_ERR_NULL_PARAMETER;
    QX_ASSIGN_OR_RETURN(MsgObj & object, objectOf(msgID));
    QX_ASSIGN_OR_RETURN(*syntax, objectSyntax(object));
    return QX_OK;
  });
}

QXStatus QX_CALL QX_Set_Message_Transfer_Syntax(int32_t msgID, QX_TRANSFER_SYNTAX syntax) {
  return exported([&] {
    QX_ASSIGN_OR_RETURN(MsgObj & object, objectOf(msgID));
    return setObjectSyntax(object, syntax);
  });
}

QXStatus QX_CALL QX_Reset_Message_Transfer_Syntax(int32_t msgID) {
  return exported([&] {
    QX_ASSIGN_OR_RETURN(MsgObj & object, objectOf(msgID));
    return resetObjectSyntax(object);
  });
}
