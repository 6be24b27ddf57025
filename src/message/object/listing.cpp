/*
 * Writes an object as lines of text, to a file, to the standard output or into the log. A Listing
 * prints the header lines of an object and then its attributes, and calls itself for the items of
 * sequences, with the current depth setting the indent. What differs between the outputs lies in a
 * Form and in the callback that receives each finished line, so both share one walk. The dump of
 * the command group does without a Listing and logs straight from the attribute list. A value that
 * cannot be read costs at most the rest of its own output or of that dump, and shows up as text or
 * as a log entry.
 */
#include "message/object/listing.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <limits>

#include "foundation/commands.h"
#include "foundation/exported.h"
#include "foundation/log/log.h"
#include "foundation/text.h"
#include "message/object/attributes.h"
#include "message/object/objects.h"
#include "message/object/private_blocks.h"
#include "message/value/get_values.h"
#include "quexon/library.h"
#include "quexon/messages.h"

namespace quexon {
namespace {

constexpr char kNonStandardName[] = "Non-standard attribute";
constexpr int kIndentStep = 4;
// Deeper levels share this indent: depth 5 gives 5 * 4 = 20, and depth 6 would give 24 but stays
// at 20.
constexpr int kMaxIndent = 20;

/// How the lines of a listing differ between a stream and the log.
struct Form {
  bool isLog;
  size_t ruleLength;
  size_t firstValueWidth;
  size_t furtherValueWidth;
};
// With these widths a value of 120 characters takes 50, 50 and 20 on a stream. The log puts 15 in
// the heading line, then 60 and 45 on lines of their own.
constexpr Form kStreamForm{false, 66, 50, 50};
constexpr Form kLogForm{true, 50, 15, 60};

struct Heading {
  String name;
  Vm vm;
};

// An attribute that the dictionary lacks keeps its own VM and gets the name `otherwise`.
Heading fromDictionary(const TagObj& attribute, std::string_view creator, const char* otherwise) {
  const Result<DictionaryInfo> info = QXI_Get_Dictionary_Info(attribute.tag, creator);
  return info ? Heading{info->name(), {info->vmLow, info->vmHigh}}
              : Heading{otherwise, attribute.vm};
}

Heading headingOf(MsgObj& object, const TagObj& attribute) {
  if (isCreatorElement(attribute.tag)) {
    const QXStatus status = readText(object, attribute).status();
    if (status == QX_OK) return {"Private creator code", {1, 1}};
    QXlog(QX_LOG_ERROR, "Invalid Private Creator Code : %s", QX_Error_Message(status));
    return {"BAD Private Creator Code", attribute.vm};
  }
  // Creator elements have been dealt with, so a private tag that stops here has an element number
  // too low to lie in a creator's block. It is looked up without a creator, like a standard one.
  if (!isPrivate(attribute.tag) || attribute.tag.element() <= kLastCreatorElement) {
    return fromDictionary(attribute, {}, kNonStandardName);
  }
  const Result<String> creator = creatorCodeOf(object, attribute.tag);
  if (creator) return fromDictionary(attribute, *creator, "-- private --");
  QXlog(QX_LOG_ERROR, "No valid private creator code exists for private attribute: %s",
        QX_Error_Message(creator.status()));
  return {"ILLEGAL Private Attribute - No Creator Code", attribute.vm};
}

// For example, 1 to 1 gives "1", 1 to 3 gives "1-3", and 2 to unlimited gives "2-n".
String vmText(Vm vm) {
  const auto isMany = [](uint16_t count) { return static_cast<uint8_t>(count) == QX_VM_UNLIMITED; };
  const String low = isMany(vm.low) ? "n" : formatText("%d", vm.low);
  if (isMany(vm.high)) return low + "-n";
  return vm.high == vm.low ? low : low + formatText("-%d", vm.high);
}

/// The text that stands for a value that is not shown, or null.
const char* placeholderOf(const TagObj& attribute) {
  // This test comes first, so an empty single value reads as null even where a callback or a file
  // is its storage.
  if (attribute.valueCount == 1 && attribute.length == 0) return "<null>";
  if (attribute.storage == Storage::Callback) return "<Callback routine>";
  if (attribute.storage == Storage::File) return "<Stored in file>";
  // UN never gets as far as the bulk test below, so LIST_UN_ATTRIBUTES alone decides whether bytes
  // held in memory are shown.
  if (attribute.vr == Vr::UN) return configBool(LIST_UN_ATTRIBUTES) ? nullptr : "<UN data>";
  return isBulk(attribute.vr) ? "<OB, OW, OL, OD or OF data>" : nullptr;
}

// An AT value is a tag and is shown as one: group 0008 with element 0018 reads "8,0018", without
// leading zeros in the group.
Result<String> shownValue(MsgObj& object, const TagObj& attribute, uint32_t number) {
  if (attribute.vr != Vr::AT) return readText(object, attribute, number);
  QX_ASSIGN_OR_RETURN(const Tag tag, readNumber<uint32_t>(object, attribute, number));
  return formatText("%x,%04x", QX_TAG_PARTS(tag));
}

/// The values as printable text, of which only the first `most` characters are needed.
String valueText(MsgObj& object, const TagObj& attribute, size_t most) {
  if (const char* placeholder = placeholderOf(attribute)) return placeholder;
  String text;
  const auto append = [&](std::string_view bytes) {
    // The inner minimum keeps the subtraction from wrapping once the text is longer than `most`.
    // That can happen because an escape takes four characters: with 48 of 50 filled, two
    // unprintable bytes bring the text to 56. The caller cuts the excess.
    for (const char c : bytes.substr(0, most - std::min(most, text.size()))) {
      // Without the cast a negative char would be widened with its sign, and the byte E9 would
      // print as FFFFFFE9.
      text += isPrintable(c) ? String(1, c) : formatText("\\x%02X", static_cast<uint8_t>(c));
    }
  };
  if (attribute.vr == Vr::UN) {
    for (const ValueView block : attribute.values.views()) append(block.text());
    return text;
  }
  const uint32_t count = std::max(attribute.valueCount, 1U);
  for (uint32_t number = 1; number <= count && text.size() < most; ++number) {
    const Result<String> value = shownValue(object, attribute, number);
    // A null among several values keeps its place, as in A\<null>\C. Any other failure ends the
    // text with what has been gathered so far.
    if (!value && value.status() != QX_VALUE_IS_NULL) break;
    if (number > 1) text += '\\';
    append(value ? std::string_view(*value) : "<null>");
  }
  return text;
}

const char* kindWord(const MsgObj& object) {
  return kindName(object.isItem() ? ObjectKind::Item : object.kind);
}

// Only depth_ changes during a listing. It must be back at its old value after each item, since
// the indent and the depth limit both depend on it.
class Listing {
 public:
  Listing(const Form& form, FunctionRef<void(std::string_view)> write)
      : form_(form), write_(write) {}

  void listId(int32_t id) {
    if (MsgObj* object = findObject(id)) return QXI_ListObject(*object);
    line("Invalid message/item ID: %d", id);
  }

  void QXI_ListObject(MsgObj& object) {
    decodePending(object);  // what cannot be decoded is left out
    const char* kind = kindWord(object);
    line("%s", String(form_.ruleLength, '=').c_str());
    if (!form_.isLog || object.kind == ObjectKind::Message) line("%s ID: %d", kind, object.id);
    if (!object.isItem()) listService(object);
    if (object.isFile()) listFileBlock(*object.fileBlock());

    if (object.attributes.empty()) {
      line("%s has no attributes.", kind);
    } else {
      line("%s Attributes:", kind);
      // Written directly, because line() would put the indent into the empty line.
      if (!form_.isLog) write_("");
      for (TagObj& attribute : object.attributes) listAttribute(object, attribute);
    }
    line("===== End of %s ID: %d =====", kind, object.id);
  }

 private:
  void line(const char* format, ...) QX_PRINTF(2, 3) {
    // A line holds at most 1024 characters with its indent, and vsnprintf cuts the rest. At the
    // full indent of 20 that leaves 1004 for the text. The fill adds no terminator; vsnprintf
    // does.
    char text[1025];
    const int indent = std::min(depth_ * kIndentStep, kMaxIndent);
    std::fill_n(text, indent, ' ');
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text + indent, sizeof text - static_cast<size_t>(indent), format, arguments);
    va_end(arguments);
    write_(text);
  }

  void listService(const MsgObj& object) {
    if (object.serviceIndex() != -1) {
      line("     Service Supported: %s (%4.4d)", object.name.c_str(), object.serviceIndex());
    } else if (object.name.isNone()) {
      line("     Service Supported: (Unknown Service)");
    } else {
      line("     Service Supported: %s (Unknown Service)", object.name.c_str());
    }
    line("     Command Supported: %s", commandNameOr(object.command, "(null)"));
  }

  void listFileBlock(const FileBlock& block) {
    constexpr size_t kBytesPerLine = 32;
    line("     Filename: %s", block.fileName.c_str());
    // The 128 bytes give four lines of 64 digits. As 32 divides 128, no subspan reaches past the
    // end.
    for (size_t start = 0; start < block.preamble.size(); start += kBytesPerLine) {
      String digits;
      for (const uint8_t byte : Bytes(block.preamble).subspan(start, kBytesPerLine)) {
        digits += formatText("%02X", byte);
      }
      line("%13s%s", start == 0 ? "Prefix: " : "", digits.c_str());
    }
  }

  void listAttribute(MsgObj& object, TagObj& attribute) {
    if (isPrivate(attribute.tag) && !configBool(EXPORT_PRIVATE_ATTRIBUTES_TO_NETWORK)) return;
    // The heading is worked out before the test for a value, so a private attribute with a bad or
    // absent creator code is logged even if it is then left out of the listing.
    const Heading heading = headingOf(object, attribute);
    if (!attribute.hasValue()) return;
    // A sequence of length 0 has no items to follow and is listed like an ordinary value.
    if (attribute.vr == Vr::SQ && attribute.length != 0) {
      listHeading(attribute, heading, "");
      listItems(object, attribute);
    } else {
      listValue(object, attribute, heading);
    }
    attribute.cursor = {};
  }

  /// The log form has the start of the value in this line.
  void listHeading(const TagObj& attribute, const Heading& heading, std::string_view value) {
    const String vr = QXI_GetVRName(attribute.vr);
    if (form_.isLog) {
      // Keeps the columns after the value in line: value, bar and fill always take 17 characters.
      // A value of 4 gets a fill of 12, and one of 15 gets a fill of 1.
      const auto fill = static_cast<int>(form_.firstValueWidth + 1 - value.size());
      line("%4.4X,%4.4X %2.2s |%.*s|%*s(%3" PRIu64 ")%-15.50s", QX_TAG_PARTS(attribute.tag),
           vr.c_str(), QX_TEXT_PARTS(value), fill, "", attribute.length, heading.name.c_str());
    } else {
      line("%4.4X,%4.4X %-50.50s VR: %2.2s  VM: %s", QX_TAG_PARTS(attribute.tag),
           heading.name.c_str(), vr.c_str(), vmText(heading.vm).c_str());
    }
  }

  void listItems(const MsgObj& object, const TagObj& sequence) {
    const int32_t limit = configInt(LIST_SQ_DEPTH_LIMIT);
    // A limit of 0 or less means no limit of its own, but kMaxNestingDepth still bounds the
    // recursion. With a limit of 1, the items of the listed object appear and the items inside
    // those do not.
    const int deepest = limit > 0 ? std::min(limit, kMaxNestingDepth) : kMaxNestingDepth;
    const String rule(object.kind == ObjectKind::Message ? form_.ruleLength : 0, '=');
    for (const ValueView value : sequence.values.views()) {
      line("    %s", rule.c_str());
      // A null value or an item that lies too deep leaves just the separator line above.
      if (!value.item() || depth_ >= deepest) continue;
      line("    <Sequence: Item %d of %s %d (%4.4X,%4.4X)>", value.item()->id, kindWord(object),
           object.id, QX_TAG_PARTS(sequence.tag));
      ++depth_;
      QXI_ListObject(*value.item());
      --depth_;
      line("%s ID: %d (continued)", kindWord(object), object.id);
    }
  }

  // The limit counts lines. On a stream the first line is one of them, so a limit of 3 gives 50 +
  // 2 * 50 = 150 characters. In the log the heading line is not counted, so 3 gives 15 + 3 * 60 =
  // 195.
  size_t mostCharactersShown() const {
    const int64_t limit = configInt(LIST_VALUE_LIMIT);
    if (limit <= 0) return std::numeric_limits<size_t>::max();
    const auto further = static_cast<uint64_t>(form_.isLog ? limit : limit - 1);
    // The sum is formed in 64 bits and then capped, so that it fits where size_t has only 32.
    return static_cast<size_t>(
        std::min<uint64_t>(form_.firstValueWidth + further * form_.furtherValueWidth, SIZE_MAX));
  }

  void listValue(MsgObj& object, const TagObj& attribute, const Heading& heading) {
    const size_t most = mostCharactersShown();
    String text;
    // Lack of memory for one value is caught here, so that the listing goes on with the next
    // attribute.
    try {
      text = valueText(object, attribute, most);
    } catch (const std::bad_alloc&) {
      if (!form_.isLog) {
        return line("          (%7.7" PRIu64 ")  <Too big. Can't print>", attribute.length);
      }
      text = "<Value too large>";
    }
    // Cuts again, as the escapes may have carried the text past the limit.
    std::string_view rest = std::string_view(text).substr(0, most);
    const auto take = [&](size_t width) {
      const std::string_view piece = rest.substr(0, width);
      rest.remove_prefix(piece.size());
      return piece;
    };

    const std::string_view start = take(form_.firstValueWidth);
    listHeading(attribute, heading, start);
    // A stream gets this line even for an empty text, since its heading line shows no length.
    if (!form_.isLog) {
      line("          (%7.7" PRIu64 ") |%.*s|", attribute.length, QX_TEXT_PARTS(start));
    }
    while (!rest.empty()) {
      const std::string_view piece = take(form_.furtherValueWidth);
      line("%*s|%.*s|", form_.isLog ? 4 : 20, "", QX_TEXT_PARTS(piece));
    }
  }

  const Form& form_;
  FunctionRef<void(std::string_view)> write_;
  int depth_ = 0;
};

void listToStream(int32_t id, const char* fileName) {
  constexpr size_t kWriteSize = 16 * 1024;
  platform::File file;
  const bool toFile = fileName && file.open(fileName, platform::OpenMode::CreateOutput);
  // Lines are gathered and written in blocks of about 16 KiB, so whoever adds an exit from this
  // function must flush before it.
  ByteBuffer pending;
  // A listing has no status: what cannot be written is left out.
  const auto flush = [&] {
    if (toFile) {
      static_cast<void>(file.write(pending.bytes()));
    } else if (!pending.empty()) {
      std::fwrite(pending.data(), 1, pending.size(), stdout);
    }
    pending.clear();
  };
  const auto write = [&](std::string_view line) {
    pending.append(line);
    // The file gets the line end of the platform. Standard output gets a plain newline, which the
    // C library translates where that is needed.
    pending.append(toFile ? platform::kLineEnd : "\n");
    if (pending.size() >= kWriteSize) flush();
  };
  Listing(kStreamForm, write).listId(id);
  flush();
  if (!toFile) std::fflush(stdout);
}

void logDumpHeading(uint16_t level, const MsgObj& message, const char* separator,
                    Direction direction, uint8_t contextId) {
  QXlog(level, "Message (%s%s%s) %s on context %d", message.name.c_str(), separator,
        commandNameOr(message.command, "UNKNOWN"),
        direction == Direction::Sent ? "sent" : "received", contextId);
}

/// False when a value cannot be read.
bool logCommandElement(MsgObj& message, const TagObj& attribute) {
  QXlog(QX_LOG_T7, "  (%04x,%04x) %.51s", QX_TAG_PARTS(attribute.tag),
        fromDictionary(attribute, {}, kNonStandardName).name.c_str());
  for (uint32_t number = 1; number <= attribute.valueCount; ++number) {
    char text[128];
    const QXStatus status = QXI_ValueToString(message, attribute, number, text);
    // A value too long for the 128 bytes does not end the dump: what the buffer holds is logged,
    // and the next value follows.
    if (status != QX_OK && status != QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER) {
      QXlog(QX_LOG_ERROR, "Unable to get attribute (%.04x,%.04x): %s", QX_TAG_PARTS(attribute.tag),
            QX_Error_Message(status));
      return false;
    }
    QXlog(QX_LOG_T7, "    (%u): %s", number, text);
  }
  return true;
}

}  // namespace

void listObject(int32_t id, const char* fileName) noexcept {
  exported([&] {
    listToStream(id, fileName);
    return QX_OK;
  });
}

void QXlog_Command_Group_Elements(MsgObj& message, Direction direction, uint8_t contextId) {
  if (!isLogged(QX_LOG_T7)) return;
  logDumpHeading(QX_LOG_T7, message, ", ", direction, contextId);
  QXlog(QX_LOG_T7, "Group 0x0000 Elements:");
  for (const TagObj& attribute : message.attributes) {
    // This relies on the command group standing at the front of the list: the first attribute of
    // another group ends the dump.
    if (attribute.tag.group() != kCommandGroup) break;
    if (attribute.valueCount != 0 && !logCommandElement(message, attribute)) break;
  }
}

void QXlog_Message(MsgObj& message, Direction direction, uint8_t contextId) {
  if (!isLogged(QX_LOG_T2)) return;
  logDumpHeading(QX_LOG_T2, message, ",", direction, contextId);
  // Each line continues the log entry that logDumpHeading began, so both must use the same level.
  const auto write = [](std::string_view line) { QXlog_Continuation(QX_LOG_T2, line); };
  Listing(kLogForm, write).QXI_ListObject(message);
}

}  // namespace quexon

using namespace quexon;

void QX_CALL QX_List_Message(int32_t msgID, const char* fileName) { listObject(msgID, fileName); }
void QX_CALL QX_List_Item(int32_t itemID, const char* fileName) { listObject(itemID, fileName); }
