// Value callbacks: an application's registrations, and the attributes that are bound to them.
#pragma once

#include "foundation/application.h"
#include "foundation/bytes.h"
#include "foundation/result.h"
#include "message/object/msg_obj.h"
#include "message/value/storage.h"
#include "quexon/callbacks.h"

namespace quexon {

/// A registration, by tag or (with a private function) by private name.
struct CallbackRegistration {
  Tag tag;
  ValueCallbackFn function = nullptr;
  String creator;
  uint16_t group = 0;
  uint8_t element = 0;
  PrivateValueCallbackFn privateFunction = nullptr;
  void* userInfo = nullptr;
};

/// The copy of a registration that an attribute with Storage::Callback holds.
struct CBObj : Attachment {
  explicit CBObj(CallbackRegistration original) : registration(std::move(original)) {}
  const CallbackRegistration registration;
};

/// The variables whose addresses a callback is given.
struct CallbackArguments {
  uint32_t length = 0;
  void* data = nullptr;
  int isFirst = 1;
  int isLast = 1;
};

/// Whether the attribute has a callback and, if it is private, still the creator it was bound
/// under.
bool isCallbackInForce(MsgObj& object, const TagObj& attribute);

/// Calls the attribute's callback and gives its answer; QX_ERR_NO_CALLBACK when none is in force.
QXStatus QXI_CallValueCallback(MsgObj& object, TagObj& attribute, QX_CALLBACK_REQUEST request,
                               CallbackArguments& arguments);

/// GIVE_LENGTH. A failure is the callback's own status.
Result<uint32_t> QXI_GetDataLengthFromCallback(MsgObj& object, TagObj& attribute);

/// GIVE_DATA or GIVE_DATA_AT_OFFSET for a reader: a failure or a bad block is logged and answers
/// QX_ERR_CALLBACK_FAILED.
QXStatus askCallbackForBlock(MsgObj& object, TagObj& attribute, QX_CALLBACK_REQUEST request,
                             CallbackArguments& arguments);

/// TAKE_DATA or TAKE_RECEIVED_DATA, without touching the attribute's counts.
QXStatus handBlockToCallback(MsgObj& object, TagObj& attribute, QX_CALLBACK_REQUEST request,
                             Bytes block, BlockPlace place);

/// Makes the attribute an empty one in memory, without FREE_DATA.
void detachCallback(TagObj& attribute) noexcept;

/// Bind the application's registrations to every attribute that qualifies, or to one.
void QXI_ApplyCallbacksToMessage(const AppObj& application, MsgObj& object);
void QXI_ApplyCallbacksToTag(const AppObj& application, MsgObj& object, TagObj& attribute);

/// Detaches the attributes that the application has registrations for.
void QXI_RemoveMsgCallbacks(const AppObj& application, MsgObj& object);

}  // namespace quexon
