#include "message/definition/templates.h"

#include <algorithm>

#include "foundation/library_state.h"
#include "foundation/log/log.h"
#include "message/object/attributes.h"
#include "message/object/private_blocks.h"
#include "message/value/set_values.h"
#include "quexon/library.h"
#include "quexon/services.h"

namespace quexon {
namespace {

struct TemplateCache {
  SyncObject lock;
  HashMap<String, CObList<MsgTemplate>> byName;  ///< The one loaded last comes first.
};

constinit LibraryState<TemplateCache> cache;

bool isInPrivateBlock(Tag tag) { return isPrivate(tag) && isCreatorElement(creatorElementOf(tag)); }

QXStatus setCreatorCode(MsgObj& object, TagObj& element, std::string_view code) {
  const QXStatus status = setTextValue(Which::First, object, element, code);
  if (status == QX_OK) return QX_OK;
  QXlog(QX_LOG_ERROR, "ERROR setting private creator code value: %s", QX_Error_Message(status));
  return QX_ERR_SYSTEM;
}

/// The tag of a private attribute in this object, whose block is reserved if need be.
Result<Tag> reservedTag(MsgObj& object, const ValTagObj& row) {
  QX_ASSIGN_OR_RETURN(const PrivateBlock block,
                      findPrivateBlock(object, row.creator, row.tag.group()));
  if (!block.exists) {
    const Result<TagObj&> element = QXI_AddTag(object, block.creatorElement, Vr::LO, {1, 1});
    if (!element) {
      QXlog(QX_LOG_ERROR, "Unable to create Private Creator Code attribute: %s",
            QX_Error_Message(element.status()));
      return element.status();
    }
    QX_RETURN_IF_ERROR(setCreatorCode(object, *element, row.creator));
  }
  return tagInBlock(block.creatorElement, static_cast<uint8_t>(row.tag.element()));
}

void bind(TagObj& attribute, const ValTagObj& row) {
  attribute.vm = row.vm;
  attribute.definition = &row;
}

QXStatus add(MsgObj& object, const ValTagObj& row) {
  Tag tag = row.tag;
  if (isInPrivateBlock(tag)) {
    QX_ASSIGN_OR_RETURN(tag, reservedTag(object, row));
  }
  if (object.attributes.find(tag)) {
    QXlog(QX_LOG_ERROR, "Problem with Message Info File.");
    return QX_ERR_TAG_EXISTS;
  }
  TagObj& attribute = addAbsentTag(object, tag, row.vr);
  bind(attribute, row);
  const bool hasCode = !row.creator.empty() && isCreatorElement(tag);
  return hasCode ? setCreatorCode(object, attribute, row.creator) : QX_OK;
}

}  // namespace

bool hasNoDataSet(uint16_t command) {
  return command == C_STORE_RSP || command == N_DELETE_RQ || command == N_DELETE_RSP ||
         command == C_ECHO_RQ || command == C_ECHO_RSP;
}

Result<const MsgTemplate&> QXI_GetMessageTemplate(std::string_view name, uint16_t command) {
  Lock lock(cache->lock);
  if (const auto named = cache->byName.find(name); named != cache->byName.end()) {
    for (const MsgTemplate& cached : named->second) {
      if (command == 0 || cached.command == command) return cached;
    }
  }
  MsgTemplate definition{String(name), command};
  QX_RETURN_IF_ERROR(QXI_LoadMessageTemplate(definition));
  return cache->byName[String(name)].emplace_front(std::move(definition));
}

Result<TagObj*> attributeOfRow(MsgObj& object, const ValTagObj& row) {
  if (row.creator.empty() || !isPrivate(row.tag)) return QXI_FindTag(object, row.tag);
  const Result<PrivateBlock> block = findPrivateBlock(object, row.creator, row.tag.group());
  if (!block && block.status() != QX_ERR_NO_ROOM_FOR_BLOCK) return block.status();
  if (!block || !block->exists) return nullptr;
  const auto element = static_cast<uint8_t>(row.tag.element());
  return QXI_FindTag(object, isCreatorElement(row.tag)
                                 ? block->creatorElement
                                 : tagInBlock(block->creatorElement, element));
}

Result<const MsgTemplate&> templateOf(const MsgObj& object) {
  // The root of a report is of an item's kind, but has kept its command.
  const bool isItem = object.isItem() && object.command == kNoCommand;
  return QXI_GetMessageTemplate(object.name.view(), isItem ? 0 : object.command);
}

QXStatus QXI_ApplyTemplate(MsgObj& object) {
  if (hasNoDataSet(object.command)) return QX_OK;
  QX_ASSIGN_OR_RETURN(const MsgTemplate& definition, templateOf(object));
  Lock lock(object.lock);
  for (const ValTagObj& row : definition.attributes) QX_RETURN_IF_ERROR(add(object, row));
  object.boundToDefinition = true;
  return QX_OK;
}

QXStatus attachTemplate(MsgObj& object, std::optional<Tag> only) {
  if (hasNoDataSet(object.command)) return QX_OK;
  QX_ASSIGN_OR_RETURN(const MsgTemplate& definition, templateOf(object));
  Lock lock(object.lock);
  for (const ValTagObj& row : definition.attributes) {
    QX_ASSIGN_OR_RETURN(TagObj * attribute, attributeOfRow(object, row));
    if (attribute && (!only || attribute->tag == *only)) bind(*attribute, row);
  }
  return QX_OK;
}

}  // namespace quexon
