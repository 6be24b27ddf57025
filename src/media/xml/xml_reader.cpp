// The scanner of the XML form. It is no general XML parser: it looks for Attribute elements, and
// for Item elements inside those of sequences, and passes over everything else. Names of elements
// and of XML attributes are compared without regard to case.
#include "media/xml/xml_reader.h"

#include <charconv>

#include "foundation/exported.h"
#include "foundation/function_ref.h"
#include "foundation/log/log.h"
#include "foundation/memory/byte_buffer.h"
#include "foundation/text.h"
#include "media/xml/xml_text.h"
#include "message/object/attributes.h"
#include "message/object/objects.h"
#include "message/value/set_values.h"
#include "quexon/library.h"
#include "quexon/xml.h"

namespace quexon {
namespace {

constexpr std::string_view kAttribute = "Attribute";
constexpr std::string_view kAttributeEnd = "/Attribute>";
constexpr std::string_view kAttributeEndTag = "</Attribute>";
constexpr std::string_view kItemStart = "Item>";
constexpr std::string_view kItemEnd = "/Item>";

/// What may come before the first "<" of a document.
constexpr size_t kLongestPreface = 255;
/// What a value of an XML attribute may hold.
constexpr size_t kLongestXmlValue = 255;
constexpr size_t kLongestEncoding = 67;

/// Private data elements (gggg,bbxx) begin with block 10.
constexpr uint16_t kFirstPrivateDataElement = 0x1000;

constexpr const char* kInvalidDescription = "Invalid format of the XML attribute description.";

std::optional<Tag> hexadecimalTag(std::string_view text) {
  text = trimLeft(text);
  if (startsWithIgnoringCase(text, "0x")) text.remove_prefix(2);
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  return Tag{value};
}

void describe(AttributeDescription& description, std::string_view name, std::string_view value) {
  const String plain = unescapeXmlText(value);
  if (startsWithIgnoringCase(name, "Tag")) {
    description.tag = hexadecimalTag(plain);
  } else if (startsWithIgnoringCase(name, "VR")) {
    description.vr = vrFromName(plain).value_or(Vr::UN);
    description.hasVr = true;
  } else if (startsWithIgnoringCase(name, "Name") || startsWithIgnoringCase(name, "Length")) {
    // The length of the content is what counts.
  } else if (startsWithIgnoringCase(name, "Encoding")) {
    description.encoding = std::string_view(plain).substr(0, kLongestEncoding);
  } else if (startsWithIgnoringCase(name, "Pcode")) {
    description.creator = std::string_view(plain).substr(0, kMaxCreatorLength - 1);
  }
}

enum class LevelEnd : bool { TextEnd, ItemEnd };

/// Holds the whole text; every step moves one cursor forward through it.
class XmlScanner {
 public:
  explicit XmlScanner(std::string_view text) : text_(text) {}

  QXStatus readDocument(MsgObj& object) {
    const size_t first = text_.find('<');
    if (first == text_.npos || first > kLongestPreface) return QX_OK;
    at_ = first + 1;
    root_ = &object;
    return readLevel(object, 0).status();
  }

 private:
  std::string_view rest() const { return text_.substr(at_); }
  bool isAt(std::string_view name) const { return startsWithIgnoringCase(rest(), name); }

  /// Moves beyond the next "<"; false when there is none.
  bool toNextTag() {
    const size_t next = text_.find('<', at_);
    at_ = next == text_.npos ? text_.size() : next + 1;
    return next != text_.npos;
  }

  /// Reads the elements of an object up to the end of the text or, in an item, up to the item's
  /// end tag. Nested items are read by the elements of their sequences, so the first end tag met
  /// here is this item's own.
  Result<LevelEnd> readLevel(MsgObj& object, int depth) {
    for (;;) {
      if (depth > 0 && isAt(kItemEnd)) {
        at_ += kItemEnd.size();
        return LevelEnd::ItemEnd;
      }
      if (isAt(kAttribute)) QX_RETURN_IF_ERROR(readElement(object, depth));
      if (!toNextTag()) return LevelEnd::TextEnd;
    }
  }

  /// Reads one Attribute element from just after its "<", and leaves the cursor before the "<"
  /// that follows what it used.
  QXStatus readElement(MsgObj& object, int depth) {
    at_ += kAttribute.size();
    const size_t close = text_.find('>', at_);
    if (close == text_.npos) {
      at_ = text_.size();
      return QX_OK;
    }
    std::string_view startTag = text_.substr(at_, close - at_);
    at_ = close + 1;
    const bool isEmptyElement = startTag.ends_with('/');
    if (isEmptyElement) startTag.remove_suffix(1);

    description_.tag.reset();
    description_.hasVr = false;
    description_.encoding.clear();
    description_.creator.reset();
    description_.isInEncapsulatedItem = depth > 0 && isEncapsulatedSyntax_;
    const bool isParsed = parseAttributeDescription(description_, startTag);
    if (!description_.tag) {
      // An element that cannot be placed is passed over whole, with the items in it.
      if (isParsed) QXlog(QX_LOG_ERROR, "%s", kInvalidDescription);
      if (!isEmptyElement) skipElement();
      return QX_OK;
    }
    QX_ASSIGN_OR_RETURN(const bool takesContent, prepareAttribute(object));
    if (!takesContent) return QX_OK;
    const Result<Tag> target = targetTagOf(object, description_);
    const TagObj* attribute = target ? QXI_FindTag(object, *target) : nullptr;
    if (attribute && attribute->vr == Vr::SQ) {
      return isEmptyElement ? setEmptySequence(object, *target) : readItems(object, *target, depth);
    }
    if (isEmptyElement || startsWithIgnoringCase(rest(), kAttributeEndTag)) {
      return setNullValue(object);
    }
    return readContent(object);
  }

  void skipElement() {
    int open = 1;
    while (toNextTag()) {
      if (isAt(kAttributeEnd) && --open == 0) {
        at_ += kAttributeEnd.size();
        return;
      }
      if (!isAt(kAttribute)) continue;
      const size_t close = text_.find('>', at_);
      if (close != text_.npos && text_[close - 1] != '/') ++open;
    }
  }

  /// Finds or adds the attribute. False for a creator element, whose content is not read.
  Result<bool> prepareAttribute(MsgObj& object) {
    const Tag tag = *description_.tag;
    if (!description_.creator) {
      QX_RETURN_IF_ERROR(findOrAddAttribute(object, tag));
    } else if (isCreatorElement(tag)) {
      addCreator(object, tag);
      return false;
    } else if (isPrivate(tag) && tag.element() >= kFirstPrivateDataElement) {
      const QXStatus status =
          addPrivateAttribute(object, description_.privateName(), toCode(description_.vr));
      if (status != QX_OK && status != QX_ERR_TAG_EXISTS) return logNotAdded(tag, status);
    }
    applyVr(object);
    return true;
  }

  static QXStatus logNotAdded(Tag tag, QXStatus status) {
    QXlog(QX_LOG_ERROR, "Error adding tag (%4.4X,%4.4X):", QX_TAG_PARTS(tag));
    QXlog(QX_LOG_ERROR, "|   \"%s\"", QX_Error_Message(status));
    return status;
  }

  QXStatus findOrAddAttribute(MsgObj& object, Tag tag) {
    if (QXI_newTag(object, tag)) return QX_OK;
    const QXStatus status =
        QXI_AddTag(object, tag, dictionaryVr(tag).value_or(description_.vr)).status();
    return status == QX_OK ? QX_OK : logNotAdded(tag, status);
  }

  void addCreator(MsgObj& object, Tag tag) {
    const String& code = *description_.creator;
    const Result<PrivateBlock> block = findPrivateBlock(object, code, tag.group());
    QXStatus status = block.status();
    if (block && !block->exists) {
      // Where the element is taken by another code, the block goes to the first free one.
      status = QXI_FindTag(object, tag) ? addPrivateBlock(object, code, tag.group()).status()
                                        : addCreatorElement(object, code, tag);
    } else if (block) {
      status = QX_OK;
    }
    if (status == QX_OK) return;
    QXlog(QX_LOG_ERROR, "Unable to add private creator (%.4X,%.4x) \"%s\": %s (ignoring)",
          QX_TAG_PARTS(tag), code.c_str(), QX_Error_Message(status));
  }

  /// A VR that the dictionary does not give, such as OW for pixel data or one that a file got
  /// wrong, is taken while the attribute holds no value: there is nothing to convert.
  void applyVr(MsgObj& object) const {
    if (!description_.hasVr) return;
    const Result<Tag> target = targetTagOf(object, description_);
    TagObj* attribute = target ? QXI_FindTag(object, *target) : nullptr;
    if (attribute && !attribute->hasValue() && attribute->storage != Storage::Callback) {
      attribute->vr = description_.vr;
    }
  }

  QXStatus setNullValue(MsgObj& object) {
    const QXStatus status = convertXmlValue(object, description_, {});
    if (status == QX_OK) return QX_OK;
    QXlog(QX_LOG_ERROR, "Failed to convert attribute '0x%X' from XML to DICOM format: %s.",
          description_.tag->value, QX_Error_Message(status));
    return status;
  }

  QXStatus readContent(MsgObj& object) {
    const size_t next = text_.find('<', at_);
    if (next == text_.npos) {
      QXlog(QX_LOG_ERROR, "Failed to get value for the attribute '0x%X'.", description_.tag->value);
      at_ = text_.size();
      return QX_OK;
    }
    const std::string_view content = text_.substr(at_, next - at_);
    at_ = next;
    const QXStatus status = convertXmlValue(object, description_, content);
    if (status == QX_OK) return QX_OK;
    // A value that cannot be set is passed over, but a lack of memory ends the reading.
    const bool isOutOfMemory = status == QX_ERR_SYSTEM || status == QX_ERR_LENGTH_TOO_LARGE;
    QXlog(isOutOfMemory ? QX_LOG_ERROR : QX_LOG_WARNING,
          "Failed to convert attribute '0x%X' from XML to DICOM format: %s.",
          description_.tag->value, QX_Error_Message(status));
    return isOutOfMemory ? status : QX_OK;
  }

  QXStatus setEmptySequence(MsgObj& object, Tag sequence) {
    const QXStatus status = QXI_SetValueToNull(Which::First, object, sequence);
    if (status == QX_OK) return QX_OK;
    QXlog(QX_LOG_ERROR, "Failed to add empty item to sequence attribute '0x%X': %s.",
          description_.tag->value, QX_Error_Message(status));
    return status;
  }

  /// The Item elements of a sequence, one after another.
  QXStatus readItems(MsgObj& object, Tag sequence, int depth) {
    // A file's syntax comes with its meta information, before the data set's items.
    isEncapsulatedSyntax_ = root_ && encapsulatedSyntaxOf(*root_).status() == QX_OK;
    // The description is the nested elements' from now on.
    const Tag written = *description_.tag;
    const bool isPrivateSequence = description_.creator.has_value();
    int32_t count = 0;
    while (toNextTag()) {
      if (!isAt(kItemStart)) {
        --at_;
        break;
      }
      at_ += kItemStart.size();
      const Which which = isPrivateSequence && count == 0 ? Which::First : Which::Next;
      QX_RETURN_IF_ERROR(readItem(object, {sequence, written, which}, count++, depth));
    }
    if (count == 0) return setEmptySequence(object, sequence);
    return QX_OK;
  }

  struct SequencePlace {
    Tag tag;
    Tag written;  ///< As the text gives it, for the log.
    Which which;
  };

  QXStatus readItem(MsgObj& object, const SequencePlace& sequence, int32_t index, int depth) {
    if (depth >= kMaxNestingDepth) {
      QXlog(QX_LOG_ERROR, "Failed to parse Item '%d' for attribute '0x%X' in the XML string: %s.",
            index, sequence.written.value, "Items are nested too deeply");
      return QX_ERR_SYSTEM;
    }
    OwnedObject owned = QXI_CreateMsgObject(ObjectKind::Item);
    const int32_t itemId = owned->id;
    const QXStatus added =
        QXI_SetObjValue(sequence.which, object, sequence.tag, ValueInput{itemId});
    if (added != QX_OK) {
      QXlog(QX_LOG_ERROR, "Failed to add item '%d' to sequence attribute '0x%X': %s.", index,
            sequence.written.value, QX_Error_Message(added));
      return added;
    }
    MsgObj& item = *owned.release();  // the sequence holds it
    const Result<LevelEnd> end = readLevel(item, depth + 1);
    if (!end) {
      QXlog(QX_LOG_ERROR, "Failed to add attributes to Item '%d' for attribute '0x%X': %s.", index,
            sequence.written.value, QX_Error_Message(end.status()));
      return end.status();
    }
    if (*end == LevelEnd::ItemEnd) return QX_OK;
    QXlog(QX_LOG_ERROR, "Failed to parse Item '%d' for attribute '0x%X' in the XML string: %s.",
          index, sequence.written.value, QX_Error_Message(QX_ERR_SYSTEM));
    return QX_ERR_SYSTEM;
  }

  std::string_view text_;
  size_t at_ = 0;
  AttributeDescription description_;
  MsgObj* root_ = nullptr;
  bool isEncapsulatedSyntax_ = false;
};

/// Hands each block of the application's text to `take`, from the first.
QXStatus forEachTextBlock(int32_t msgID, void* userInfo, XmlReadFn read,
                          FunctionRef<void(Bytes)> take) {
  for (int isFirst = 1;; isFirst = 0) {
    uint32_t length = 0;
    void* data = nullptr;
    int isLast = 0;
    const QXStatus status = read(msgID, userInfo, &length, &data, isFirst, &isLast);
    if (status != QX_OK) return status;
    if (length > 0 && !data) return QX_ERR_NULL_PARAMETER;
    take(asBytes(data, length));
    if (isLast != 0) return QX_OK;
  }
}

/// The text is measured first and then copied, never beyond what was measured.
Result<ByteBuffer> takeText(int32_t msgID, void* userInfo, XmlReadFn read) {
  uint64_t length = 0;
  QX_RETURN_IF_ERROR(
      forEachTextBlock(msgID, userInfo, read, [&](Bytes block) { length += block.size(); }));
  ByteBuffer text;
  QX_RETURN_IF_ERROR(forEachTextBlock(msgID, userInfo, read, [&](Bytes block) {
    text.append(
        block.first(static_cast<size_t>(std::min<uint64_t>(block.size(), length - text.size()))));
  }));
  return text;
}

}  // namespace

bool parseAttributeDescription(AttributeDescription& description, std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  for (bool isFirst = true;; isFirst = false) {
    text = trimLeft(text, kBlanks);
    const size_t equals = text.find('=');
    if (equals == text.npos) {
      if (!isFirst) return true;
      QXlog(QX_LOG_ERROR, "%s", kInvalidDescription);
      return false;
    }
    const std::string_view name = trimRight(text.substr(0, equals), kBlanks);
    text.remove_prefix(equals + 1);
    const size_t quote = text.empty() ? text.npos : text.find('"', 1);
    if (quote == text.npos || quote - 1 > kLongestXmlValue) {
      QXlog(QX_LOG_ERROR, "%s", kInvalidDescription);
      return false;
    }
    describe(description, name, text.substr(1, quote - 1));
    text.remove_prefix(quote + 1);
  }
}

QXStatus convertXmlToMessage(MsgObj& object, std::string_view text) {
  QX_RETURN_IF_ERROR(decodePending(object));
  return XmlScanner(text).readDocument(object);
}

}  // namespace quexon

using namespace quexon;

namespace {

/// The native form is not available; the checks come first all the same.
enum class XmlForm : bool { Own, Native };

QXStatus xmlToMessage(int32_t msgID, void* userInfo, XmlForm form, XmlReadFn readFn) {
  return exported([&] {
    if (!readFn) return QX_ERR_NULL_PARAMETER;
    MsgObj* object = findObject(msgID);
    if (!object) return QX_ERR_MESSAGE_ID;
    const QXStatus status = [&] {
      if (form == XmlForm::Native) return QX_ERR_NOT_SUPPORTED;
      QX_ASSIGN_OR_RETURN(const ByteBuffer text, takeText(msgID, userInfo, readFn));
      Lock lock(object->lock);
      return convertXmlToMessage(*object, asText(text.bytes()));
    }();
    if (status != QX_OK) {
      QXlog(QX_LOG_ERROR, "Failed to convert XML to a DICOM message: %s", QX_Error_Message(status));
    }
    return status;
  });
}

}  // namespace

QXStatus QX_CALL QX_XML_To_Message(int32_t msgID, void* userInfo, XmlReadFn readFn) {
  return xmlToMessage(msgID, userInfo, XmlForm::Own, readFn);
}

QXStatus QX_CALL QX_XML_Native_To_Message(int32_t msgID, void* userInfo, XmlReadFn readFn) {
  return xmlToMessage(msgID, userInfo, XmlForm::Native, readFn);
}

QXStatus QX_CALL QX_Json_To_Message(int32_t, void*, XmlReadFn) { return QX_ERR_NOT_SUPPORTED; }
