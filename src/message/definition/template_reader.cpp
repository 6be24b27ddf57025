// Turns the records of one definition in the message-information file into a MsgTemplate.
#include <algorithm>

#include "foundation/config/config.h"
#include "foundation/dictionary/dictionary.h"
#include "foundation/error_text.h"
#include "foundation/log/log.h"
#include "foundation/text.h"
#include "message/definition/info_file.h"
#include "message/definition/templates.h"
#include "message/object/private_blocks.h"
#include "message/value/conversion.h"

namespace quexon {
namespace {

// The first three are bounds: 1 to 1000 number the enumerated values and 1001 to 1999 the defined
// terms. The others each name one kind of record.
enum Parameter : uint16_t {
  kFirstEnumeratedValue = 1,
  kLastEnumeratedValue = 1000,
  kLastDefinedTerm = 1999,
  kCondition = 2000,
  kVrName = 9500,
  kDefaultValue = 9600,
  kCreatorCode = 9700,
  kAttributeType = 9999,
};

constexpr size_t kMaxCreatorLength = 512;

QXStatus damaged(const char* reason) {
  QXlog(QX_LOG_ERROR, "%s", reason);
  return QX_ERR_MESSAGE_INFO_FILE;
}

std::optional<AttributeType> QXI_GetAttrTypeCode(std::string_view text) {
  // The code takes two characters: "1C" is Type1C and "1 " is Type1, but "1" alone is refused.
  // After a 3 the second character is not looked at.
  if (text.size() < 2) return std::nullopt;
  const bool isConditional = text[1] == 'C';
  if (text[0] == '1') return isConditional ? AttributeType::Type1C : AttributeType::Type1;
  if (text[0] == '2') return isConditional ? AttributeType::Type2C : AttributeType::Type2;
  return text[0] == '3' ? std::optional(AttributeType::Type3) : std::nullopt;
}

/// One attribute while its records are read.
class RowReader {
 public:
  explicit RowReader(Tag tag) : row_{.tag = tag} {}

  Tag tag() const { return row_.tag; }

  QXStatus take(uint16_t parameter, std::string_view text) {
    switch (parameter) {
      // The address is kept, so what QXI_GetValidateFunction returns must last as long as the
      // template.
      case kCondition: row_.condition = &QXI_GetValidateFunction(text); return QX_OK;
      case kVrName: return takeVr(text);
      case kDefaultValue: return takeDefault(text);
      case kCreatorCode: return takeCreator(text);
      case kAttributeType:
        type_ = QXI_GetAttrTypeCode(text);
        return type_ ? QX_OK : damaged("Invalid Cond.Type in message.");
      default:
        // Parameters that are not known here are skipped without an error.
        if (parameter < kFirstEnumeratedValue || parameter > kLastDefinedTerm) return QX_OK;
        return text.empty() ? QX_OK : takeValidValue(parameter, text);
    }
  }

  /// Completes the row from the dictionary and adds it, after its creator element.
  QXStatus QXI_AddTemplateAttribute(MsgTemplate& definition) {
    // The type is the one record an attribute cannot do without.
    if (!type_) {
      QXlog(QX_LOG_ERROR, "No type code for tag 0x%8.8X in Message File.", row_.tag.value);
      return QX_ERR_MESSAGE_INFO_FILE;
    }
    row_.type = *type_;
    // A dictionary entry overrides the VR from the file and supplies the VM. Without an entry, the
    // file's VR is used unless it is UN.
    if (const Result<DictionaryInfo> info = QXI_Get_Dictionary_Info(row_.tag, row_.creator)) {
      row_.vr = info->vr;
      row_.vm = {info->vmLow, info->vmHigh};
    } else if (row_.vr == Vr::UN) {
      return notInDictionary();
    }
    // The creator goes in first, because its tag is lower than that of the attribute. The row is
    // then moved away, so this reader must not be used again.
    if (!row_.creator.empty()) addCreatorRow(definition.attributes);
    definition.attributes.push_back(std::move(row_));
    return QX_OK;
  }

 private:
  QXStatus takeVr(std::string_view text) {
    const std::string_view name = text.substr(0, 2);
    const std::optional<Vr> vr = vrFromName(name);
    if (!vr) {
      QXlog(QX_LOG_ERROR, "Unknown VR Code [%.*s] in message.", QX_TEXT_PARTS(name));
      return QX_ERR_MESSAGE_INFO_FILE;
    }
    row_.vr = *vr;
    return QX_OK;
  }

  QXStatus takeCreator(std::string_view text) {
    if (text.size() > kMaxCreatorLength) return damaged("Error reading message info file.");
    row_.creator = text;
    return QX_OK;
  }

  /// Default values must be sound, but no object is given them, so they are not kept.
  QXStatus takeDefault(std::string_view text) const {
    // Other VRs are converted as a trial, so that a default that does not fit its VR fails the
    // load.
    if (text.empty() || text == "<null>" || isText(row_.vr)) return QX_OK;
    return encoded(text, "default").status();
  }

  QXStatus takeValidValue(uint16_t parameter, std::string_view text) {
    const bool isEnumerated = parameter <= kLastEnumeratedValue;
    // Defined terms are renumbered from 1: parameter 1003 becomes 3. Enumerated value 3 has the
    // same number, and isEnumerated tells them apart.
    const auto number =
        static_cast<uint16_t>(parameter - (isEnumerated ? 0 : kLastEnumeratedValue));
    const bool staysText = isText(row_.vr) || row_.vr == Vr::SQ;
    // Conversion uses the VR taken so far, so a VR record affects the values that come after it.
    QX_ASSIGN_OR_RETURN(String value, staysText ? String(text) : encoded(text, "valid value"));
    row_.validValues.push_back({std::move(value), number, isEnumerated});
    row_.highestValueNumber = std::max(row_.highestValueNumber, number);
    return QX_OK;
  }

  Result<String> encoded(std::string_view text, const char* what) const {
    ConversionBuffer buffer;
    const Result<Bytes> bytes = convertToVr(row_.vr, text, buffer);
    // Given its own String, because the converted bytes may lie in the local buffer.
    if (bytes) return String(asText(*bytes));
    QXlog(QX_LOG_ERROR, "Failed to read %s for tag 0x%X", what, row_.tag.value);
    return bytes.status();
  }

  QXStatus notInDictionary() const {
    if (isPrivate(row_.tag)) {
      QXlog(QX_LOG_ERROR,
            "No dictionary entry for private tag 0x%4.4X, \"%s\", 0x%2.2X in Message File.",
            row_.tag.group(), row_.creator.c_str(), static_cast<uint8_t>(row_.tag.element()));
    } else {
      QXlog(QX_LOG_ERROR, "No dictionary entry for tag 0x%8.8X in Message File.", row_.tag.value);
    }
    return QX_ERR_MESSAGE_INFO_FILE;
  }

  void addCreatorRow(Vector<ValTagObj>& rows) const {
    const Tag tag = creatorElementOf(row_.tag);
    // The search needs the rows in ascending tag order, which readRecords() ensures by refusing a
    // tag that goes back.
    const auto place = std::partition_point(rows.begin(), rows.end(),
                                            [&](const ValTagObj& row) { return row.tag < tag; });
    // Attributes of one private block share a creator element, so only the first of them adds it.
    if (place != rows.end() && place->tag == tag) return;
    String code = row_.creator;
    // DICOM values have an even length: a creator of 7 characters gets one space.
    if (code.size() % 2 != 0) code += ' ';
    rows.insert(place, {.tag = tag,
                        .vr = Vr::LO,
                        .vm = {0, 1},
                        .type = AttributeType::Type1,
                        .creator = std::move(code)});
  }

  ValTagObj row_;
  std::optional<AttributeType> type_;
};

// Collects successive records with the same tag in one row. For the tags A, A, B, the first A
// opens a row, the second adds to it, and B completes A and opens its own, which is completed
// after the loop. On failure, the attributes completed so far remain in `definition`.
QXStatus readRecords(InfoFile& file, MsgTemplate& definition) {
  std::optional<RowReader> row;
  while (!file.atEnd()) {
    const std::optional<InfoHeader> header = file.QXI_ReadInfoHeader();
    if (!header) return damaged("Error reading message info file.");
    if (header->isSeparator()) break;
    if (row && header->tag < row->tag()) return damaged("Message is not in tag/parm sequence");
    if (!row || header->tag > row->tag()) {
      if (row) QX_RETURN_IF_ERROR(row->QXI_AddTemplateAttribute(definition));
      row.emplace(header->tag);
    }
    // The text has to be read even if its parameter is then ignored, or the next header would be
    // read from the wrong place.
    const std::optional<Bytes> data = file.read(header->length);
    if (!data) {
      QXlog(QX_LOG_ERROR, "%s: Unexpected EOF", file.path().c_str());
      return QX_ERR_MESSAGE_INFO_FILE;
    }
    // `data` is valid until the next read, so the row takes its text at once.
    QX_RETURN_IF_ERROR(row->take(header->parameter, upToNul(asText(*data))));
  }
  return row ? row->QXI_AddTemplateAttribute(definition) : QX_OK;
}

}  // namespace

QXStatus QXI_LoadMessageTemplate(MsgTemplate& definition) {
  if (!hasConfigString(MSG_INFO_FILE)) {
    return damaged("Could not open message info file, configuration value not set.");
  }
  InfoFile file;
  if (!file.open(configString(MSG_INFO_FILE))) {
    // A command without a data set needs no attributes, so for it a file that will not open is no
    // error.
    if (hasNoDataSet(definition.command)) return QX_OK;
    const int error = platform::lastError();
    QXlog(QX_LOG_ERROR, "Could not open message info file %s: (%d):%s", file.path().c_str(), error,
          QXI_SysErrorText(error).c_str());
    return QX_ERR_MESSAGE_INFO_FILE;
  }
  if (!file.QXI_FindMessageInfo(definition.name, definition.command)) {
    return damaged("Error getting offset in info file.");
  }
  // The separator must be consumed here: readRecords() treats one as the end and would otherwise
  // stop before the first attribute.
  const std::optional<InfoHeader> first = file.QXI_ReadInfoHeader();
  if (!first || !first->isSeparator()) return damaged("Cannot find beginning of message.");
  return readRecords(file, definition);
}

}  // namespace quexon
