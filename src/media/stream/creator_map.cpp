#include "media/stream/creator_map.h"

#include "foundation/log/log.h"
#include "foundation/text.h"
#include "message/object/private_blocks.h"
#include "quexon/library.h"

namespace quexon {

QXStatus CreatorMap::add(MsgObj& object, Tag streamElement, std::string_view value) {
  const std::string_view code = upToNul(value);
  QX_ASSIGN_OR_RETURN(const PrivateBlock block,
                      findPrivateBlock(object, code, streamElement.group()));
  Tag objectElement = streamElement;
  if (!block.exists) {
    if (const QXStatus status = addCreatorElement(object, code, streamElement); status != QX_OK) {
      QXlog(QX_LOG_WARNING, "Unable to add private creator (%.4X,%.4X) \"%.*s\": %s (ignoring)",
            QX_TAG_PARTS(streamElement), QX_TEXT_PARTS(code), QX_Error_Message(status));
      return QX_OK;
    }
  } else if (configBool(ALLOW_DUPLICATE_CREATOR_CODES)) {
    if (block.creatorElement != streamElement) {
      QX_RETURN_IF_ERROR(addCreatorElement(object, code, streamElement));
    }
  } else if (QXI_PrivateBlockHasValues(object, block.creatorElement)) {
    QXlog(QX_LOG_WARNING, "Ignoring duplicate private creator code: (%.4X,%.4X) %.*s",
          QX_TAG_PARTS(streamElement), QX_TEXT_PARTS(code));
    return QX_OK;
  } else {
    objectElement = block.creatorElement;
  }
  entries_.emplace(streamElement, CreatorObj{objectElement, String(code)});
  return QX_OK;
}

}  // namespace quexon
