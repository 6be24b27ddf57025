#include "message/value/callbacks.h"

#include <algorithm>
#include <limits>

#include "foundation/exported.h"
#include "foundation/log/log.h"
#include "foundation/text.h"
#include "message/object/attributes.h"
#include "message/object/objects.h"
#include "message/object/private_blocks.h"
#include "quexon/library.h"

namespace quexon {
namespace {

struct Registrations : AppState {
  /// The registration for the same attribute as `like`, or the end of the list.
  auto find(const CallbackRegistration& like, bool isPrivateName) {
    return std::find_if(list.begin(), list.end(), [&](const CallbackRegistration& other) {
      return (other.privateFunction != nullptr) == isPrivateName && other.tag == like.tag &&
             other.group == like.group && other.element == like.element &&
             other.creator == like.creator;
    });
  }

  SyncObject lock;
  Vector<CallbackRegistration> list;
};

template <class Visit>
void forEachRegistration(const AppObj& application, Visit visit) {
  auto* registrations = application.valueCallbacks.find<Registrations>();
  if (!registrations) return;
  Lock lock(registrations->lock);
  for (const CallbackRegistration& registration : registrations->list) visit(registration);
}

TagObj* attributeOf(MsgObj& object, const CallbackRegistration& registration) {
  if (!registration.privateFunction) return QXI_FindTag(object, registration.tag);
  const Result<TagObj&> attribute =
      QXI_FindPrivateTag(object, {registration.creator, registration.group, registration.element});
  return attribute ? &*attribute : nullptr;
}

void QXI_BindCallback(MsgObj& object, TagObj& attribute, const CallbackRegistration& registration) {
  const bool mayRebind = !registration.privateFunction && attribute.storage == Storage::Callback;
  if (attribute.length != 0 && !mayRebind) return;
  if (!isBulk(attribute.vr) || attribute.vr == Vr::UN) {
    QXlog(QX_LOG_ERROR, "Ignoring callback for non-OB/OW/OL/OD/OF tag: 0x%8.8X",
          attribute.tag.value);
    return;
  }
  Attached<CBObj> copy;
  copy.emplace(registration);
  TagObj::Extras& extras = attribute.needExtras();
  if (attribute.storage == Storage::Callback) detachCallback(attribute);
  QXI_FreeTagValues(object, attribute);
  extras.callback = std::move(copy);
  attribute.storage = Storage::Callback;
}

QXStatus addRegistration(int32_t applicationId, CallbackRegistration registration) {
  const AppPtr application = QXI_appObjPtr(applicationId);
  if (!application) return QX_ERR_APPLICATION_ID;
  auto& registrations = application->valueCallbacks.get<Registrations>();
  Lock lock(registrations.lock);
  const auto earlier = registrations.find(registration, registration.privateFunction != nullptr);
  if (earlier == registrations.list.end()) {
    registrations.list.push_back(std::move(registration));
  } else {
    *earlier = std::move(registration);
  }
  return QX_OK;
}

QXStatus removeRegistration(int32_t applicationId, const CallbackRegistration& like,
                            bool isPrivateName) {
  const AppPtr application = QXI_appObjPtr(applicationId);
  if (!application) return QX_ERR_APPLICATION_ID;
  auto& registrations = application->valueCallbacks.get<Registrations>();
  Lock lock(registrations.lock);
  const auto found = registrations.find(like, isPrivateName);
  if (found == registrations.list.end()) return QX_ERR_TAG;
  registrations.list.erase(found);
  return QX_OK;
}

}  // namespace

bool isCallbackInForce(MsgObj& object, const TagObj& attribute) {
  if (!attribute.callback()) return false;
  const CallbackRegistration& registration = attribute.callback()->registration;
  if (!registration.privateFunction) return true;
  const Result<String> creator = creatorCodeOf(object, attribute.tag);
  return creator && *creator == registration.creator;
}

QXStatus QXI_CallValueCallback(MsgObj& object, TagObj& attribute, QX_CALLBACK_REQUEST request,
                               CallbackArguments& arguments) {
  // The application must get its data back even when the creator element has gone first.
  const bool isFree = request == FREE_DATA;
  if (!attribute.callback() || (!isFree && !isCallbackInForce(object, attribute))) {
    return QX_ERR_NO_CALLBACK;
  }
  uint32_t* length = isFree ? nullptr : &arguments.length;
  void** data = isFree || request == GIVE_LENGTH ? nullptr : &arguments.data;
  const CallbackRegistration& bound = attribute.callback()->registration;
  if (bound.privateFunction) {
    return bound.privateFunction(object.id, bound.creator.c_str(), bound.group, bound.element,
                                 bound.userInfo, request, length, data, arguments.isFirst,
                                 &arguments.isLast);
  }
  return bound.function(object.id, bound.tag.value, bound.userInfo, request, length, data,
                        arguments.isFirst, &arguments.isLast);
}

Result<uint32_t> QXI_GetDataLengthFromCallback(MsgObj& object, TagObj& attribute) {
  CallbackArguments arguments;
  QX_RETURN_IF_ERROR(QXI_CallValueCallback(object, attribute, GIVE_LENGTH, arguments));
  return arguments.length;
}

QXStatus askCallbackForBlock(MsgObj& object, TagObj& attribute, QX_CALLBACK_REQUEST request,
                             CallbackArguments& arguments) {
  constexpr int32_t kMaxLength = std::numeric_limits<int32_t>::max();
  QXStatus status = QXI_CallValueCallback(object, attribute, request, arguments);
  if (status == QX_OK && arguments.length > kMaxLength) {
    QXlog(QX_LOG_ERROR,
          "Unable to pass length to callback, Registered Callback returned length > %d",
          kMaxLength);
    return QX_ERR_CALLBACK_FAILED;
  }
  if (status == QX_OK && arguments.length > 0 && !arguments.data) {
    status = QX_ERR_CALLBACK_PARAMETER;
  }
  if (status == QX_OK) return QX_OK;
  QXlog(QX_LOG_ERROR, "Registered callback function returned an error: %s",
        QX_Error_Message(status));
  return QX_ERR_CALLBACK_FAILED;
}

QXStatus handBlockToCallback(MsgObj& object, TagObj& attribute, QX_CALLBACK_REQUEST request,
                             Bytes block, BlockPlace place) {
  CallbackArguments arguments{static_cast<uint32_t>(block.size()),
                              const_cast<uint8_t*>(block.data()), place.isFirst, place.isLast};
  return QXI_CallValueCallback(object, attribute, request, arguments);
}

void detachCallback(TagObj& attribute) noexcept {
  if (attribute.extras) attribute.extras->callback.reset();
  attribute.storage = Storage::Memory;
  attribute.valueCount = 0;
  attribute.length = 0;
}

void QXI_ApplyCallbacksToMessage(const AppObj& application, MsgObj& object) {
  forEachRegistration(application, [&](const CallbackRegistration& registration) {
    if (TagObj* attribute = attributeOf(object, registration)) {
      QXI_BindCallback(object, *attribute, registration);
    }
  });
}

void QXI_ApplyCallbacksToTag(const AppObj& application, MsgObj& object, TagObj& attribute) {
  forEachRegistration(application, [&](const CallbackRegistration& registration) {
    const bool isMeant = registration.privateFunction
                             ? registration.group == attribute.tag.group() &&
                                   attributeOf(object, registration) == &attribute
                             : registration.tag == attribute.tag;
    if (isMeant) QXI_BindCallback(object, attribute, registration);
  });
}

void QXI_RemoveMsgCallbacks(const AppObj& application, MsgObj& object) {
  forEachRegistration(application, [&](const CallbackRegistration& registration) {
    TagObj* attribute = attributeOf(object, registration);
    if (attribute && attribute->storage == Storage::Callback) detachCallback(*attribute);
  });
}

}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_Register_Callback_Function(int32_t applicationID, uint32_t tag, void* userInfo,
                                               ValueCallbackFn function) {
  return exported([&] {
    if (!function) return QX_ERR_NULL_PARAMETER;
    if (isPrivate(tag)) return QX_ERR_TAG;
    return addRegistration(applicationID, {.tag = tag, .function = function, .userInfo = userInfo});
  });
}

QXStatus QX_CALL QX_Register_pCallback_Function(int32_t applicationID, const char* creator,
                                                uint16_t group, uint8_t element, void* userInfo,
                                                PrivateValueCallbackFn function) {
  return exported([&] {
    if (!creator || !function) return QX_ERR_NULL_PARAMETER;
    return addRegistration(applicationID, {.creator = String(trimRight(creator)),
                                           .group = group,
                                           .element = element,
                                           .privateFunction = function,
                                           .userInfo = userInfo});
  });
}

QXStatus QX_CALL QX_Release_Callback_Function(int32_t applicationID, uint32_t tag) {
  return exported([&] { return removeRegistration(applicationID, {.tag = tag}, false); });
}

QXStatus QX_CALL QX_Release_pCallback_Function(int32_t applicationID, const char* creator,
                                               uint16_t group, uint8_t element) {
  return exported([&] {
    if (!creator) return QX_ERR_NULL_PARAMETER;
    return removeRegistration(applicationID,
                              {.creator = creator, .group = group, .element = element}, true);
  });
}

QXStatus QX_CALL QX_Set_Message_Callbacks(int32_t applicationID, int32_t msgID) {
  return exported([&] {
    const AppPtr application = QXI_appObjPtr(applicationID);
    if (!application) return QX_ERR_APPLICATION_ID;
    QX_ASSIGN_OR_RETURN(MsgObj & object, objectOf(msgID));
    QXI_ApplyCallbacksToMessage(*application, object);
    return QX_OK;
  });
}

QXStatus QX_CALL QX_Register_Compression_Callbacks(int32_t msgID, CompressionFn compressor,
                                                   CompressionFn decompressor) {
  return exported([&] {
    QX_ASSIGN_OR_RETURN(MsgObj & object, objectOf(msgID));
    QX_RETURN_IF_ERROR(encapsulatedSyntaxOf(object).status());
    const auto give = [&](MsgObj& receiver) {
      if (!receiver.extras && !compressor && !decompressor) return;
      MsgObj::Extras& extras = receiver.needExtras();
      extras.compressor = compressor;
      extras.decompressor = decompressor;
    };
    give(object);
    if (object.kind != ObjectKind::Message || !object.extras) return QX_OK;
    for (const int32_t itemId : std::exchange(object.extras->codecItems, {})) {
      if (MsgObj* item = findObject(itemId)) give(*item);
    }
    return QX_OK;
  });
}
