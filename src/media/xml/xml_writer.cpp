/*
 * Turns a message, file, directory or item object into the library's XML form and hands it to an
 * application's write function. The exported calls go through messageToXml, which finds the
 * object, locks it and runs convertMessageToXml; that decodes what is pending and leaves the rest
 * to XmlWriter. The writer walks the attributes in tag order, recursing through sequences into
 * their items, and sends each one down the text, sequence or binary path. Output errors are
 * collected in the shared StreamOutput, so the writing helpers return nothing and its status is
 * checked between attributes. A failure can leave output that stops in mid-document.
 */
#include "media/xml/xml_writer.h"

#include <charconv>
#include <cinttypes>
#include <limits>

#include "foundation/commands.h"
#include "foundation/dictionary/dictionary.h"
#include "foundation/exported.h"
#include "foundation/log/log.h"
#include "foundation/services.h"
#include "foundation/text.h"
#include "media/stream/format.h"
#include "media/xml/binary_content.h"
#include "media/xml/xml_reader.h"
#include "media/xml/xml_text.h"
#include "message/charset/icu.h"
#include "message/charset/unicode_values.h"
#include "message/object/attributes.h"
#include "message/object/objects.h"
#include "message/object/private_blocks.h"
#include "message/value/callbacks.h"
#include "message/value/conversion.h"
#include "message/value/get_values.h"
#include "quexon/library.h"
#include "quexon/xml.h"

namespace quexon {
namespace {

// The promise of UTF-8 is kept by escapeXmlText, which replaces bytes that form no UTF-8 character
// with character references.
constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
constexpr char kUnknownService[] = "Unknown Service";
constexpr char kNoCommandName[] = "null";
constexpr char kFileCommand[] = "C_STORE_RQ";
constexpr char kAttribute[] = "Attribute";
constexpr char kItem[] = "Item";
constexpr char kBase64[] = "Base64";

/// Groups 0000 to 0007 stay out of the data set: commands, meta information and directories.
constexpr TagRange kMetaRange{Tag{kMetaGroup, 0x0000}, kLastMetaTag};
constexpr TagRange kDataSetRange{Tag{0x0008, 0x0000}, kLastTag};

/// What the dictionary, a private dictionary or a creator element allows to be read of a value.
constexpr size_t kLongestName = 64;
// Counted in bytes, like the other two limits: a longer text is cut, not refused.
constexpr size_t kLongestCreator = 512;
constexpr size_t kLongestSyntaxUid = 64;

// The return after the switch serves a kind value that matches none of the cases.
const char* rootName(ObjectKind kind) {
  switch (kind) {
    case ObjectKind::Message: return "DcmMessage";
    case ObjectKind::File: return "DcmFile";
    case ObjectKind::Dicomdir: return "DICOMDIR";
    case ObjectKind::Item:
    case ObjectKind::SrItem: return "DcmItem";
  }
  return "DcmItem";
}

/// The Service and Command of the sections of a message or a file.
struct SectionLabels {
  String service;
  const char* command = nullptr;
};

// None for directories and items, whose sections then carry neither label. A file has no command
// to show, so it is labelled as a storage request, and a missing or unregistered SOP class gives
// the unknown service instead of an error.
std::optional<SectionLabels> labelsOf(MsgObj& object) {
  if (object.kind == ObjectKind::Message) {
    return SectionLabels{String(object.name.isNone() ? kUnknownService : object.name.view()),
                         commandNameOr(object.command, kNoCommandName)};
  }
  if (object.kind != ObjectKind::File) return std::nullopt;
  const Result<String> uid = readText(object, Tag{QX_ATT_SOP_CLASS_UID});
  // UIDs are padded with a NUL to an even length, so the padding has to go before the lookup can
  // match.
  const SopObj* service = uid ? QXI_GetSOPEntryByUID(trim(upToNul(*uid))) : nullptr;
  return SectionLabels{service ? service->name : kUnknownService, kFileCommand};
}

// An unreadable UID is no error: the section is written without its TransferSyntax.
std::optional<String> transferSyntaxOf(MsgObj& object) {
  const Result<String> uid = readText(object, Tag{QX_ATT_TRANSFER_SYNTAX_UID});
  if (!uid) return std::nullopt;
  return String(std::string_view(*uid).substr(0, kLongestSyntaxUid));
}

/// The name of an attribute, and for a private one the code of its creator when it was found.
struct Heading {
  String name;
  std::optional<String> creator;
};

// The creator is handed through even when the dictionary does not know the tag, so the element
// still gets its PCode and `otherwise` stands in for the name.
Heading dictionaryHeading(Tag tag, const std::optional<String>& creator, const char* otherwise) {
  const Result<DictionaryInfo> info = QXI_Get_Dictionary_Info(tag, creator ? *creator : "");
  const std::string_view name = info ? std::string_view(info->name()) : otherwise;
  return {String(name.substr(0, kLongestName)), creator};
}

// Problems with the creator change what the heading says but do not stop the conversion. Without a
// creator the element gets no PCode, and targetTagOf then takes the tag as it was written instead
// of looking for the creator's block.
Heading privateHeading(MsgObj& object, const TagObj& attribute) {
  if (isCreatorElement(attribute.tag)) {
    const Result<String> code = readText(object, attribute);
    if (code)
      return {"Private Creator Code", String(std::string_view(*code).substr(0, kLongestCreator))};
    QXlog(QX_LOG_ERROR, "Invalid Private Creator Code : %s", QX_Error_Message(code.status()));
    return {"Undefined", std::nullopt};
  }
  // Private elements below the range of creator elements belong to no block, so there is no
  // creator to look up and the name stays empty.
  if (attribute.tag.element() < kFirstCreatorElement) return {"", std::nullopt};
  const Result<String> creator = creatorCodeOf(object, attribute.tag);
  if (creator) return dictionaryHeading(attribute.tag, *creator, "Private");
  QXlog(QX_LOG_ERROR, "No valid private creator code exists for private attribute: %s",
        QX_Error_Message(creator.status()));
  return {"ILLEGAL Private Attribute - No Creator Code", std::nullopt};
}

Heading headingOf(MsgObj& object, const TagObj& attribute) {
  if (isPrivate(attribute.tag)) return privateHeading(object, attribute);
  return dictionaryHeading(attribute.tag, std::nullopt, "Non-standard attribute name");
}

// Logs and returns the status in one step, so that callers can end with it. The length is 64 bits
// wide because a sum of blocks may exceed what a 32-bit length holds.
QXStatus cannotHold(Tag tag, uint64_t length) {
  QXlog(QX_LOG_ERROR,
        "Failed to allocate a new buffer for tag 0x%X, the length of the attributes is: %" PRIu64,
        tag.value, length);
  return QX_ERR_LENGTH_TOO_LARGE;
}

// Hands the given status back unchanged, so the caller of the export sees the original reason.
QXStatus unreadable(Tag tag, QXStatus status) {
  QXlog(QX_LOG_ERROR, "Unable to read the value of attribute 0x%X: %s", tag.value,
        QX_Error_Message(status));
  return status;
}

/// The whole value that an application's callback gives, up to the length that it announced or,
/// for an undefined length, to its last block. A callback that ends early gives less.
Result<ByteBuffer> valueFromCallback(MsgObj& object, TagObj& attribute) {
  const Result<uint32_t> length = QXI_GetDataLengthFromCallback(object, attribute);
  if (!length) {
    QXlog(QX_LOG_ERROR, "QXI_GetDataLengthFromCallback failed with status %s",
          QX_Error_Message(length.status()));
    return QX_ERR_CALLBACK_FAILED;
  }
  // With an undefined length the limit can in practice not be reached, so the loop ends at the
  // last or an empty block. An announced length of 0 skips the loop without asking for data.
  uint64_t left = *length == kUndefinedLength ? std::numeric_limits<uint64_t>::max() : *length;
  ByteBuffer bytes;
  for (bool isFirst = true; left > 0; isFirst = false) {
    // The arguments are built anew for each call, so neither a length nor a pointer of the
    // previous block can be mistaken for a new one.
    CallbackArguments given{.isFirst = isFirst, .isLast = 0};
    QXStatus status = QXI_CallValueCallback(object, attribute, GIVE_DATA, given);
    // A length without data would otherwise be read through a null pointer below.
    if (status == QX_OK && given.length > 0 && !given.data) status = QX_ERR_CALLBACK_PARAMETER;
    if (status != QX_OK) {
      QXlog(QX_LOG_ERROR, "User callback function failed with status %s", QX_Error_Message(status));
      return QX_ERR_CALLBACK_FAILED;
    }
    // Data beyond the announced length is dropped: with 10 bytes announced and two blocks of 8,
    // the second gives 2 and `left` reaches 0.
    const auto size = static_cast<size_t>(std::min<uint64_t>(given.length, left));
    try {
      bytes.append(asBytes(given.data, size));
    } catch (const std::bad_alloc&) {
      return cannotHold(attribute.tag, bytes.size() + uint64_t{size});
    }
    left -= size;
    // An empty block that is not the last would be asked for again without end.
    if (given.isLast != 0 || given.length == 0) break;
  }
  return bytes;
}

// std::to_chars without a precision gives the fewest digits that read back as the same value of
// type Real. The longest such text of a double has 24 characters, so 32 suffice and the error code
// needs no check.
template <class Real>
String shortestText(Real value) {
  char digits[32];
  const char* end = std::to_chars(digits, std::end(digits), value).ptr;
  return String(digits, static_cast<size_t>(end - digits));
}

/// A binary floating-point value in as few digits as read back the same bits, where the XML reader
/// reads it: text becomes a double first, and FL then a float, as the value setters make it or,
/// below the range of normal floats, as subnormalFloatOf does. The value-to-text calls give fewer
/// digits, which would change the value on the way back.
Result<String> realText(const TagObj& attribute, uint32_t number) {
  QX_ASSIGN_OR_RETURN(const double stored, readBinaryNumber(attribute, number));
  if (attribute.vr == Vr::FD) return shortestText(stored);
  // A float widened to a double comes back exactly, so nothing is lost here.
  const auto value = static_cast<float>(stored);
  String text = shortestText(value);
  ConversionBuffer buffer;
  // Runs the same conversion that a value setter applies to FL text, to see whether the short form
  // survives being read.
  const Result<Bytes> back = convertToVr(Vr::FL, ValueInput{std::string_view(text)}, buffer);
  // The shortest text of a float can lie beyond its range as a double, or round differently
  // through one; the double that equals the float cannot.
  if (back && back->size() == sizeof value && load<float>(back->data()) == value) return text;
  // Mirrors the second attempt of setOneValue in the reader. An empty optional compares unequal to
  // any float, so a text that is not subnormal falls through.
  if (!back && subnormalFloatOf(text) == value) return text;
  // The largest float shows the need: its shortest text, 3.4028235e+38, is a double slightly above
  // it, while the text written here, 3.4028234663852886e+38, names the float exactly.
  return shortestText(static_cast<double>(value));
}

/// Joins the values as text, each converted to UTF-8 when `charsets` is given.
Result<String> joinedValues(MsgObj& object, const TagObj& attribute,
                            const ObjectCharsets* charsets) {
  String joined;
  ByteBuffer converted;
  // A value count of 0 still makes one read, so that the read itself decides whether there is a
  // value, a null or an error.
  const uint32_t count = std::max(attribute.valueCount, 1U);
  for (uint32_t number = 1; number <= count; ++number) {
    // The separator goes in before the value is read, so a null value keeps its place: A, null and
    // B become A\\B, which the reader splits into three values again.
    if (number > 1) joined += '\\';
    Result<String> value = String();
    if (attribute.vr == Vr::AT) {
      // The decimal form is what setOneValue takes for an AT: tag (0010,0010) is written as
      // 1048592.
      const Result<uint32_t> tag = readNumber<uint32_t>(object, attribute, number);
      value = tag ? Result<String>(formatText("%u", *tag)) : Result<String>(tag.status());
    } else if (attribute.vr == Vr::FL || attribute.vr == Vr::FD) {
      value = realText(attribute, number);
    } else {
      value = readText(object, attribute, number);
    }
    if (!value && value.status() == QX_VALUE_IS_NULL) continue;
    if (!value) return unreadable(attribute.tag, value.status());
    if (!charsets) {
      joined += *value;
      continue;
    }
    // The buffer is reused for each value and the view may point into it, so the text must be
    // appended before the next conversion.
    QX_ASSIGN_OR_RETURN(const std::string_view utf8, charsets->toUtf8(*value, converted));
    joined += utf8;
  }
  return joined;
}

/// The text of an attribute as it is written: converted, joined and escaped.
Result<String> textContent(MsgObj& object, TagObj& attribute) {
  // Stays empty when the VR is not subject to character sets, the Unicode library is not loaded or
  // the object names no set; the bytes then go to the escaping as they are.
  std::optional<ObjectCharsets> charsets;
  if (hasCharacterSet(attribute.vr) && QXI_UnicodeLibraryLoaded()) {
    Result<ObjectCharsets> found = ObjectCharsets::of(object);
    if (!found) {
      QXlog(QX_LOG_ERROR, "QXI_GetSpecificCharSetValue failed with status %s",
            QX_Error_Message(found.status()));
      return found.status();
    }
    if (!found->empty()) charsets = *found;
  }
  Result<String> joined = String();
  try {
    if (attribute.storage == Storage::Callback) {
      QX_ASSIGN_OR_RETURN(const ByteBuffer bytes, valueFromCallback(object, attribute));
      // Cutting at the first NUL keeps padding out of the text; escapeXmlText would turn each NUL
      // into the reference &#9216;.
      joined = String(upToNul(asText(bytes.bytes())));
    } else {
      joined = joinedValues(object, attribute, charsets ? &*charsets : nullptr);
    }
  } catch (const std::bad_alloc&) {
    // Running out of memory while gathering the values gives a different status from running out
    // while escaping them below.
    QXlog(QX_LOG_ERROR, "Out of memory");
    return QX_ERR_SYSTEM;
  }
  if (!joined) return joined.status();
  try {
    return escapeXmlText(*joined);
  } catch (const std::bad_alloc&) {
    QXlog(QX_LOG_ERROR, "Failed to allocate a new buffer of size: %zu", joined->size());
    return cannotHold(attribute.tag, joined->size());
  }
}

// Writes one document. It keeps a reference to the output, which must outlive it, and does not
// finish it: that is left to the caller.
class XmlWriter {
 public:
  XmlWriter(StreamOutput& output, uint32_t options) : output_(output), options_(options) {}

  // An error returns at once, so the closing tags are then missing. Both sections of a file carry
  // the same labels, but the data set alone names the transfer syntax.
  QXStatus document(MsgObj& object) {
    output_.write(kDeclaration);
    const char* root = rootName(object.kind);
    startTag(root);
    const std::optional<SectionLabels> labels = labelsOf(object);
    if (object.kind == ObjectKind::File) {
      QX_RETURN_IF_ERROR(section(object, kMetaRange, "FileMetaInfo", labels, false));
    }
    QX_RETURN_IF_ERROR(section(object, kDataSetRange, "DataSet", labels, true));
    endTag(root);
    return output_.status();
  }

 private:
  bool has(uint32_t option) const { return (options_ & option) != 0; }

  void write(std::string_view text) { output_.write(text); }
  void startTag(std::string_view name) {
    write("<");
    write(name);
    write(">\n");
  }
  void endTag(std::string_view name) {
    write("</");
    write(name);
    write(">\n");
  }
  // The value is escaped but the name is not, so names must be valid XML names, as the literals
  // passed here are.
  void xmlAttribute(std::string_view name, std::string_view value) {
    write(" ");
    write(name);
    write("=\"");
    write(escapeXmlText(value, XmlEscape::AttributeValue));
    write("\"");
  }

  QXStatus section(MsgObj& object, TagRange range, const char* name,
                   const std::optional<SectionLabels>& labels, bool isDataSet) {
    write("<");
    write(name);
    if (labels) {
      xmlAttribute("Service", labels->service);
      xmlAttribute("Command", labels->command);
    }
    if (isDataSet) {
      if (const std::optional<String> syntax = transferSyntaxOf(object)) {
        xmlAttribute("TransferSyntax", *syntax);
      }
    }
    write(">\n");
    QX_RETURN_IF_ERROR(attributes(object, range));
    endTag(name);
    return output_.status();
  }

  // Calls itself indirectly through attributes, element and sequenceElement, so the locks of all
  // enclosing items stay held while an inner one is written.
  QXStatus itemSection(MsgObj& item) {
    // The limit bounds the recursion, and with it the use of the stack. It is tested before the
    // lock is taken and before anything of the item is written.
    if (depth_ >= kMaxNestingDepth) {
      QXlog(QX_LOG_ERROR, "Items are nested more than %d deep", kMaxNestingDepth);
      return QX_ERR_SYSTEM;
    }
    Lock lock(item.lock);
    // Must come before the attributes are walked, since the item may still have undecoded ones;
    // returning here leaves the depth unchanged.
    QX_RETURN_IF_ERROR(decodePending(item));
    ++depth_;
    startTag(kItem);
    const QXStatus status = attributes(item, kDataSetRange);
    endTag(kItem);
    --depth_;
    return status;
  }

  // Relies on the attributes being sorted by tag: the first one beyond the range ends the walk.
  // Group lengths are left out, as they describe the binary encoding of a group.
  QXStatus attributes(MsgObj& object, TagRange range) {
    for (TagObj& attribute : object.attributes) {
      if (attribute.tag < range.first || attribute.tag.isGroupLength()) continue;
      if (attribute.tag > range.last) break;
      const QXStatus status = element(object, attribute);
      if (status != QX_OK) {
        QXlog(QX_LOG_ERROR, "Failed to convert an attribute 0x%X, to the XML string",
              attribute.tag.value);
        return status;
      }
      // Stops the walk once the output has failed, since element does not report write errors
      // itself.
      QX_RETURN_IF_ERROR(output_.status());
    }
    return QX_OK;
  }

  // Returning QX_OK without writing leaves the attribute out. The heading is made before the later
  // checks, so a missing creator is logged even for an attribute that is then skipped.
  QXStatus element(MsgObj& object, TagObj& attribute) {
    if (isPrivate(attribute.tag) && has(QX_XML_NO_PRIVATE)) return QX_OK;
    const Heading heading = headingOf(object, attribute);
    if (attribute.vr == Vr::SQ && has(QX_XML_NO_SEQUENCES)) return QX_OK;
    // A value supplied by a callback is not in the object, so having none there is no reason to
    // skip it.
    if (!attribute.hasValue() && attribute.storage != Storage::Callback) return QX_OK;
    if (attribute.vr == Vr::SQ) return sequenceElement(attribute, heading);
    if (isBulk(attribute.vr)) return bulkElement(object, attribute, heading);
    // The text is completed before the start tag because Length needs its size, and an unreadable
    // value thus leaves no half-written element.
    QX_ASSIGN_OR_RETURN(const String text, textContent(object, attribute));
    startElement(attribute, heading, false, text.size());
    write(text);
    write("</Attribute>\n");
    return QX_OK;
  }

  // Length has a meaning for each path: bytes of the escaped text, number of items of a sequence,
  // or bytes of a binary value before encoding. A text of one "&" has length 5, for "&amp;".
  void startElement(const TagObj& attribute, const Heading& heading, bool isBase64,
                    uint64_t length) {
    write("<");
    write(kAttribute);
    xmlAttribute("Tag", formatText("%4.4X%4.4X", QX_TAG_PARTS(attribute.tag)));
    xmlAttribute("VR", QXI_GetVRName(attribute.vr).substr(0, 2));
    xmlAttribute("Name", heading.name);
    if (heading.creator) xmlAttribute("PCode", *heading.creator);
    if (isBase64) xmlAttribute("Encoding", kBase64);
    xmlAttribute("Length", formatText("%" PRIu64, length));
    write(">");
  }

  // Null items are passed over first, so that Length counts just the items that are written.
  QXStatus sequenceElement(const TagObj& sequence, const Heading& heading) {
    Vector<MsgObj*> items;
    for (const ValueView value : sequence.values.views()) {
      if (value.item()) items.push_back(value.item());
    }
    startElement(sequence, heading, false, items.size());
    if (!items.empty()) write("\n");
    for (MsgObj* item : items) QX_RETURN_IF_ERROR(itemSection(*item));
    write("</Attribute>\n");
    return QX_OK;
  }

  // Pixel data depends on its own option alone, even with VR UN. Other UN values are always
  // written, and the remaining binary VRs need QX_XML_BINARY_VALUES.
  bool isWanted(const TagObj& attribute) const {
    if (attribute.tag == kPixelData) return has(QX_XML_PIXEL_DATA);
    return attribute.vr == Vr::UN || has(QX_XML_BINARY_VALUES);
  }

  QXStatus bulkElement(MsgObj& object, TagObj& attribute, const Heading& heading) {
    if (!isWanted(attribute)) return QX_OK;
    const BinaryForm form = has(QX_XML_BASE64) ? BinaryForm::Base64 : BinaryForm::Hexadecimal;
    if (attribute.storage == Storage::Callback) {
      const Result<uint32_t> length = QXI_GetDataLengthFromCallback(object, attribute);
      // A failed length query is not handled here: valueFromCallback asks again and reports the
      // failure.
      if (length && *length == 0) return QX_OK;
      // Gathered whole, since the start tag needs the number of bytes actually given, which can be
      // less than the announced length.
      QX_ASSIGN_OR_RETURN(const ByteBuffer bytes, valueFromCallback(object, attribute));
      startElement(attribute, heading, form == BinaryForm::Base64, bytes.size());
      BinaryContent content(output_, form);
      content.add(bytes.bytes());
      content.finish();
      write("</Attribute>\n");
      return QX_OK;
    }
    // The value passes block by block: large ones are never held in their encoded form.
    BlockReader reader(object, attribute);
    // Summed up front because Length precedes the content; 64 bits keep the sum of many blocks
    // from wrapping.
    uint64_t length = 0;
    for (size_t index = 0; index < reader.count(); ++index) length += reader.size(index);
    // The decoder may have passed over the bytes of a value that it was told to skip.
    if (length == 0 && attribute.length != 0) return unreadable(attribute.tag, QX_ERR_NO_VALUE);
    startElement(attribute, heading, form == BinaryForm::Base64, length);
    BinaryContent content(output_, form);
    // A failing output ends the loop early. The function still returns QX_OK, and attributes picks
    // up the error from the output's status.
    for (size_t index = 0; index < reader.count() && output_.status() == QX_OK; ++index) {
      const Result<Bytes> block = reader.read(index);
      if (!block) return unreadable(attribute.tag, block.status());
      content.add(*block);
    }
    content.finish();
    write("</Attribute>\n");
    return QX_OK;
  }

  StreamOutput& output_;
  uint32_t options_;
  // Number of items open at the moment; itemSection restores it even when the attributes of its
  // item fail.
  int depth_ = 0;
};

}  // namespace

// The caller must hold the object's lock and finish the output afterwards. Pending data is decoded
// before the test for emptiness, since an object not yet decoded could look empty.
QXStatus convertMessageToXml(MsgObj& object, StreamOutput& output, uint32_t options) {
  QX_RETURN_IF_ERROR(decodePending(object));
  if (object.attributes.empty()) {
    QXlog(QX_LOG_ERROR, "%s has no attributes.", kindName(object.kind));
    return QX_ERR_OBJECT_EMPTY;
  }
  return XmlWriter(output, options).document(object);
}

}  // namespace quexon

using namespace quexon;

namespace {

/// The native form is not available; the checks come first all the same.
enum class XmlForm : bool { Own, Native };

QXStatus messageToXml(int32_t msgID, void* userInfo, uint32_t options, XmlForm form,
                      StreamWriteFn writeFn) {
  return exported([&] {
    MsgObj* object = findObject(msgID);
    if (!object) return QX_ERR_MESSAGE_ID;
    const char* kind = kindName(object->kind);
    // The inner lambda brings every early return to one place, where the failure is logged with
    // the kind of the object.
    const QXStatus status = [&] {
      if (!writeFn) return QX_ERR_NULL_PARAMETER;
      if (form == XmlForm::Native) return QX_ERR_NOT_SUPPORTED;
      const auto sink = [&](Bytes block, BlockPlace place) {
        return writeFn(msgID, userInfo, static_cast<uint32_t>(block.size()), block.data(),
                       place.isFirst, place.isLast);
      };
      StreamOutput output(sink);
      // Held until finish has returned, so the application's write function runs under the
      // object's lock.
      Lock lock(object->lock);
      QX_RETURN_IF_ERROR(convertMessageToXml(*object, output, options));
      // Reached only after a successful conversion; a failed one returns before the output is
      // finished.
      return output.finish();
    }();
    if (status != QX_OK) {
      QXlog(QX_LOG_ERROR, "Failed to convert %s to XML : %s", kind, QX_Error_Message(status));
    }
    return status;
  });
}

}  // namespace

QXStatus QX_CALL QX_Message_To_XML(int32_t msgID, void* userInfo, uint32_t options,
                                   StreamWriteFn writeFn) {
  return messageToXml(msgID, userInfo, options, XmlForm::Own, writeFn);
}

// With a valid message and a write function this gives QX_ERR_NOT_SUPPORTED, and the function is
// not called.
QXStatus QX_CALL QX_Message_To_XML_Native(int32_t msgID, void* userInfo, uint32_t options,
                                          StreamWriteFn writeFn) {
  return messageToXml(msgID, userInfo, options, XmlForm::Native, writeFn);
}

// Looks at none of its arguments, so even an unknown message ID gives this status, and nothing is
// logged.
QXStatus QX_CALL QX_Message_To_Json(int32_t, void*, uint32_t, StreamWriteFn) {
  return QX_ERR_NOT_SUPPORTED;
}
