// The validation engine: walks an object and its definition side by side and notes what differs.
#include <algorithm>

#include "foundation/exported.h"
#include "foundation/log/log.h"
#include "foundation/text.h"
#include "message/definition/templates.h"
#include "message/object/attributes.h"
#include "message/object/objects.h"
#include "message/object/private_blocks.h"
#include "message/value/checks.h"
#include "message/value/get_values.h"
#include "quexon/library.h"
#include "quexon/tags.h"
#include "quexon/validation.h"
#include "validation/conditions.h"

namespace quexon {

// The findings of one validation, attached to the object's extras. Callers are given pointers into
// list, so it must be filled before the first finding is handed out and must not grow after that.
struct ValidationFindings : Attachment {
  Vector<ValErrObj> list;
  size_t next = 0;
};

namespace {

using Severity = QX_VALIDATION_LEVEL;
constexpr Severity kError = QX_VALIDATE_ERRORS;
constexpr Severity kWarning = QX_VALIDATE_WARNINGS;
constexpr Severity kInformation = QX_VALIDATE_INFORMATION;

/// The command set and the file meta information are not validated.
bool isValidated(Tag tag) { return tag.group() > kMetaGroup; }

bool isConditional(AttributeType type) {
  return type == AttributeType::Type1C || type == AttributeType::Type2C;
}

bool needsValue(AttributeType type) {
  return type == AttributeType::Type1 || type == AttributeType::Type1C;
}

QXStatus refuseNameless(const MsgObj& object) {
  QXlog(QX_LOG_ERROR, "Unable to validate, %s.",
        object.kind == ObjectKind::Message ? "no service and command for message object"
        : object.kind == ObjectKind::Item  ? "no item type for object"
                                           : "no service and command for file object");
  return QX_ERR_MESSAGE_INFO_FILE;
}

/// Definitions describe only the first overlay and curve group; the others follow it.
void defineRepeatingGroups(MsgObj& object) {
  Lock lock(object.lock);
  for (TagObj& attribute : object.attributes) {
    // A definition that lists values is kept. One without a list gives way to that of the first
    // group, if there is such a group.
    if (attribute.definition && !attribute.definition->validValues.empty()) continue;
    if (const TagObj* model = firstOfRepeatingGroup(object, attribute.tag)) {
      attribute.definition = model->definition;
    }
  }
}

/// Gives the attributes of an object and of its items their definitions: all, or one tag's.
QXStatus QXI_PrepareForValidation(MsgObj& object, std::optional<Tag> only, int depth) {
  // Bounds the recursion: the outer object has depth 0, and an item nested deeper than
  // kMaxNestingDepth ends the preparation with an error.
  if (depth > kMaxNestingDepth) return QX_ERR_SYSTEM;
  if (object.name.isNone()) return refuseNameless(object);
  QX_RETURN_IF_ERROR(decodePending(object));
  QX_RETURN_IF_ERROR(attachTemplate(object, only));
  if (object.kind == ObjectKind::Message && !object.boundToDefinition) {
    QXI_AddCommandGroupTags(object);
  }
  // Has to follow attachTemplate, since it copies the definitions that the first group's
  // attributes hold by then.
  defineRepeatingGroups(object);

  for (const TagObj& sequence : object.attributes) {
    if (sequence.vr != Vr::SQ || !sequence.definition || !isValidated(sequence.tag)) continue;
    const char* itemType = QXI_GetTagItemName(sequence);
    for (const ValueView value : sequence.values.views()) {
      MsgObj* item = value.item();
      // An item that has a name keeps it; a nameless one takes the item type of its sequence. If
      // there is none either, the item is passed over, as preparing it would end in refuseNameless
      // and fail the whole object.
      if (item && item->name.isNone() && itemType) item->borrowName(itemType);
      if (item && !item->name.isNone()) {
        QX_RETURN_IF_ERROR(QXI_PrepareForValidation(*item, only, depth + 1));
      }
    }
  }
  // After preparing for one tag the flag stays set, so that a later validation of the whole object
  // still attaches the other definitions.
  if (!only) object.needsValidationPreparation = false;
  return QX_OK;
}

Severity severityOfTooFewValues(AttributeType type) {
  if (type != AttributeType::Type3) return kError;
  const std::string setting = configString(NULL_TYPE3_VALIDATION);
  return setting.starts_with('I') ? kInformation : setting.starts_with('W') ? kWarning : kError;
}

// The length is given because a string_view made from the literal alone would end before its null
// character.
std::string_view paddingOf(Vr vr) { return vr == Vr::UI ? std::string_view(" \0", 2) : " "; }

// Gives text without its padding, so that "CT " compares as "CT". Where trimming on the right
// would take everything, one character of what trimLeft left is kept. Other VRs compare byte for
// byte.
std::string_view comparable(Vr vr, std::string_view value) {
  if (!isText(vr)) return value;
  const std::string_view start = trimLeft(value);
  return start.substr(0, std::max<size_t>(trimRight(start, paddingOf(vr)).size(), 1));
}

/// Padding alone is an empty value, as no bytes are (PS3.5 6.2).
bool isBlank(Vr vr, std::string_view value) { return trim(value, paddingOf(vr)).empty(); }

// A list whose highest value number is 0 or 1 holds for each value of the attribute, so value 4 is
// compared with all its rows. With a highest number of 3, a row numbered 2 can match the second
// value and no other.
bool isListed(const ValTagObj& definition, std::string_view value, uint32_t number) {
  const bool appliesToAll = definition.highestValueNumber <= 1;
  return std::any_of(definition.validValues.begin(), definition.validValues.end(),
                     [&](const ValidValueObj& row) {
                       return (appliesToAll || row.number == number) && row.value == value;
                     });
}

/// The definition, if it lists the values or item types that the attribute may have.
const ValTagObj* listingDefinition(const TagObj& attribute) {
  const ValTagObj* definition = attribute.definition;
  return definition && !definition->validValues.empty() && !isPrivate(attribute.tag) ? definition
                                                                                     : nullptr;
}

// An item with no attributes counts as well, since all_of is true for an empty range.
bool isWithoutContent(const MsgObj& item) {
  return std::all_of(item.attributes.begin(), item.attributes.end(),
                     [](const TagObj& attribute) { return attribute.length == 0; });
}

/// Validates one object, and its items through further validators.
class Validator {
 public:
  Validator(MsgObj& object, ValidationFindings& findings, Severity level, int depth = 0)
      : object_(object), findings_(findings), level_(level), depth_(depth) {}

  // Merges two walks in tag order. Before an attribute is checked, the rows up to its tag are
  // checked for presence. With rows (0010,0010) and (0010,0020) and an object holding the second
  // alone, the missing first is reported before the second is looked at. The row iterator never
  // moves back, so no row is checked twice.
  QXStatus QXI_ValidateAttributes() {
    if (depth_ > kMaxNestingDepth) return QX_ERR_SYSTEM;
    QX_ASSIGN_OR_RETURN(const MsgTemplate& definition, templateOf(object_));
    auto row = definition.attributes.begin();
    const auto checkRowsUpTo = [&](Tag tag) {
      for (; row != definition.attributes.end() && row->tag <= tag; ++row) {
        if (row->type != AttributeType::Type3) QX_RETURN_IF_ERROR(checkPresent(*row));
      }
      return QX_OK;
    };
    for (const TagObj& attribute : object_.attributes) {
      QX_RETURN_IF_ERROR(checkRowsUpTo(attribute.tag));
      if (isValidated(attribute.tag)) QX_RETURN_IF_ERROR(QXI_CheckAttribute(attribute));
    }
    return checkRowsUpTo(kLastTag);
  }

  // Also called directly for a single tag, hence its own test of the group. A finding does not
  // stop the checks; a returned status other than QX_OK does, and ends the validation.
  QXStatus QXI_CheckAttribute(const TagObj& attribute) {
    if (!isValidated(attribute.tag)) return QX_ERR_TAG;
    const bool hasValues = attribute.valueCount != 0;
    if (!attribute.definition) {
      const bool isFree = isPrivate(attribute.tag);
      if (attribute.tag.isGroupLength() || (isFree && attribute.vr == Vr::UN)) return QX_OK;
      // A private attribute gets no warning for being outside the service, but its values are
      // still checked below against its VR.
      if (!isFree && hasValues) report(attribute, kWarning, QX_ERR_ATTRIBUTE_NOT_IN_SERVICE);
    }
    if (attribute.vr == Vr::UN && hasValues) report(attribute, kError, QX_ERR_VR_PARAMETER);
    if (attribute.storage == Storage::Callback) return QX_OK;
    if (attribute.definition) {
      checkType(attribute, *attribute.definition);
      // An attribute without values has been judged by checkType already. Sequences are left out
      // because their multiplicity is 1 however many items they hold.
      if (hasValues && attribute.vr != Vr::SQ) checkMultiplicity(attribute);
    }
    if (attribute.vr == Vr::SQ) return checkItems(attribute);
    if (isNumeric(attribute.vr)) checkNumbers(attribute);
    return isText(attribute.vr) ? checkTexts(attribute) : QX_OK;
  }

 private:
  // The number is the 1-based value at fault, or 0 for the attribute as a whole. Within an item,
  // the finding carries the item's id. A level of warnings keeps errors and warnings and drops
  // information.
  void QXI_AddValErr(Tag tag, Severity severity, QXStatus status, uint32_t number = 0,
                     const char* value = nullptr) {
    if (level_ < severity) return;
    findings_.list.push_back({tag.value, object_.id, number, status});
    if (!isLogged(QX_LOG_T5)) return;
    const char* code = severity == kError ? "VE" : severity == kWarning ? "VW" : "VI";
    QXlog(QX_LOG_T5, "(%4.4X,%4.4X) %s: %s%s%s%s", QX_TAG_PARTS(tag), code, value ? "[" : "",
          value ? value : "", value ? "] " : "", QX_Error_Message(status));
  }

  // The value's text is fetched only when it will be logged. A value that does not fit in the 30
  // characters is shown by the part that the buffer took.
  void report(const TagObj& attribute, Severity severity, QXStatus status, uint32_t number = 0) {
    char value[30];
    const bool isShown = number != 0 && level_ >= severity && isLogged(QX_LOG_T5);
    const QXStatus read = isShown ? QXI_ValueToString(object_, attribute, number, value) : status;
    const bool hasText = isShown && (read == QX_OK || read == QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER);
    QXI_AddValErr(attribute.tag, severity, status, number, hasText ? value : nullptr);
  }

  QXStatus checkPresent(const ValTagObj& row) {
    if (!isValidated(row.tag)) return QX_OK;
    QX_ASSIGN_OR_RETURN(const TagObj* attribute, attributeOfRow(object_, row));
    if (attribute) return QX_OK;
    // An absent conditional attribute is reported if its condition says that it is required. No
    // condition, or one that cannot tell, passes without a finding.
    if (!isConditional(row.type) ||
        (row.condition && row.condition->rule.answer(object_, row.tag) == Answer::Required)) {
      QXI_AddValErr(row.tag, kError, QX_ERR_ATTRIBUTE_REQUIRED);
    }
    return QX_OK;
  }

  // Types without a condition are simply required. For a conditional type with no condition
  // function two information findings result: this one, and the one that checkType adds for
  // CannotTell.
  Answer requirement(const TagObj& attribute, const ValTagObj& definition) {
    if (!isConditional(definition.type)) return Answer::Required;
    if (definition.condition) return definition.condition->rule.answer(object_, attribute.tag);
    report(attribute, kInformation, QX_NO_CONDITION_FUNCTION);
    return Answer::CannotTell;
  }

  void checkType(const TagObj& attribute, const ValTagObj& definition) {
    if (definition.type == AttributeType::Type3) return;
    const Answer answer = requirement(attribute, definition);
    if (answer == Answer::CannotTell) {
      report(attribute, kInformation, QX_CONDITION_UNCHECKED);
    } else if (answer == Answer::MustBeAbsent) {
      if (attribute.valueCount != 0) report(attribute, kError, QX_ERR_ATTRIBUTE_NOT_ALLOWED);
    } else if (attribute.valueCount == 0) {
      // A value count of 0 is an error for Type 2 as well. A single value of no bytes counts 1 and
      // goes on to the next branch, which concerns Types 1 and 1C.
      report(attribute, kError, QX_ERR_VALUE_REQUIRED);
    } else if (needsValue(definition.type) && isEmpty(attribute)) {
      report(attribute, kError, QX_ERR_TYPE_1_IS_NULL);
    }
  }

  /// Of no bytes, or of text values that are all blank.
  bool isEmpty(const TagObj& attribute) {
    if (attribute.length == 0) return true;
    if (!isText(attribute.vr)) return false;
    BlockReader reader(object_, attribute);
    for (uint32_t number = 0; number < reader.count(); ++number) {
      const Result<Bytes> value = reader.read(number);
      // A value that cannot be read counts as content, so a failed read does not turn into a
      // finding of emptiness.
      if (!value || !isBlank(attribute.vr, asText(*value))) return false;
    }
    return true;
  }

  void checkMultiplicity(const TagObj& attribute) {
    const AttributeType type = attribute.definition->type;
    const uint32_t count = isBulk(attribute.vr) ? 1 : attribute.valueCount;
    // The multiplicity counts the values that are there: Types 2 and 3 may be sent empty (PS3.5
    // 7.4.2, 7.4.5).
    const auto isAllowedNull = [&] {
      // A lambda, so that values are read only when the count is too low. Where at least 2 values
      // are wanted, one blank value passes for Type 2 but not for Type 1.
      return count == 1 && !needsValue(type) && isEmpty(attribute);
    };
    // One bulk value holds all the elements that the multiplicity counts.
    const bool holdsElements = isBulk(attribute.vr) && attribute.length != 0;
    if (count < attribute.vm.low && !holdsElements && !isAllowedNull()) {
      report(attribute, severityOfTooFewValues(type), QX_ERR_MORE_VALUES_NEEDED);
    }
    if (attribute.vm.high != QX_VM_UNLIMITED && count > attribute.vm.high && !holdsElements) {
      report(attribute, kError, QX_ERR_TOO_MANY_VALUES);
    }
  }

  void checkListed(const TagObj& attribute, std::string_view value, uint32_t number) {
    constexpr uint32_t kListedImageTypeValues = 3;
    const ValTagObj* definition = listingDefinition(attribute);
    if (!definition || isListed(*definition, comparable(attribute.vr, value), number)) return;
    if (attribute.tag == QX_ATT_IMAGE_TYPE && number > kListedImageTypeValues) return;
    // The last row's flag speaks for the whole list, which has at least one row, as
    // listingDefinition gives no empty one.
    if (definition->validValues.back().isEnumerated) {
      report(attribute, kError, QX_ERR_NOT_ENUMERATED_VALUE, number);
    } else {
      report(attribute, kWarning, QX_NOT_A_DEFINED_TERM, number);
    }
  }

  void checkNumbers(const TagObj& attribute) {
    // Reading an element is also what warns of a length that is no whole number of them.
    if (!listingDefinition(attribute) && attribute.length % traits(attribute.vr).width == 0) return;
    for (uint32_t number = 1; number <= attribute.valueCount; ++number) {
      const Result<Bytes> element = QXI_GetBinaryValue(attribute, number);
      if (!element) return;
      checkListed(attribute, asText(*element), number);
    }
  }

  QXStatus checkTexts(const TagObj& attribute) {
    BlockReader reader(object_, attribute);
    for (uint32_t number = 1; number <= reader.count(); ++number) {
      QX_ASSIGN_OR_RETURN(const Bytes value, reader.read(number - 1));
      // Blank values are left to checkType, which knows whether the type allows them.
      if (isBlank(attribute.vr, asText(value))) continue;
      const QXStatus status = QXI_CheckStringValue(object_, attribute, asText(value));
      if (status != QX_OK) report(attribute, kError, status, number);
      checkListed(attribute, asText(value), number);
    }
    return QX_OK;
  }

  void checkItemType(const TagObj& sequence, const MsgObj& item, uint32_t number) {
    const ValTagObj* definition = listingDefinition(sequence);
    const auto namesIt = [&](const ValidValueObj& row) { return row.value == item.name.view(); };
    if (definition &&
        std::none_of(definition->validValues.begin(), definition->validValues.end(), namesIt)) {
      report(sequence, kError, QX_NOT_A_DEFINED_TERM, number);
    }
  }

  QXStatus checkItems(const TagObj& sequence) {
    const bool mayBeEmpty = sequence.definition && !needsValue(sequence.definition->type);
    for (uint32_t number = 1; number <= sequence.values.size(); ++number) {
      MsgObj* item = sequence.values.view(number - 1).item();
      if (!item) continue;
      QX_RETURN_IF_ERROR(decodePending(*item));
      checkItemType(sequence, *item, number);
      if (item->name.isNone() || (mayBeEmpty && isWithoutContent(*item))) continue;
      // Preparing for a single tag leaves items marked as unprepared, so they get all their
      // definitions here before the nested validator compares them.
      if (item->needsValidationPreparation) {
        QX_RETURN_IF_ERROR(QXI_PrepareForValidation(*item, {}, depth_ + 1));
      }
      QX_RETURN_IF_ERROR(Validator(*item, findings_, level_, depth_ + 1).QXI_ValidateAttributes());
    }
    return QX_OK;
  }

  MsgObj& object_;
  ValidationFindings& findings_;
  const Severity level_;
  const int depth_;
};

// Gives a pointer into the list, which stays the property of the object. At the end of the list,
// finding is left as it was.
QXStatus nextFinding(MsgObj& object, ValErrObj*& finding) {
  ValidationFindings* findings = object.extras ? object.extras->findings.get() : nullptr;
  if (!findings || findings->next == findings->list.size()) {
    return QX_END_OF_LIST;
  }
  finding = &findings->list[findings->next++];
  return QX_OK;
}

/// Validates the whole object, or the attribute of one tag.
QXStatus validate(int32_t id, std::optional<Tag> only, ValErrObj** finding, Severity level) {
  if (!finding) return QX_ERR_NULL_PARAMETER;
  *finding = nullptr;
  QX_ASSIGN_OR_RETURN(MsgObj & object, objectOf(id));
  QX_RETURN_IF_ERROR(decodePending(object));
  const TagObj* attribute = nullptr;
  if (only) {
    QX_ASSIGN_OR_RETURN(const TagObj& added, QXI_newTag(object, *only));
    attribute = &added;
  }
  if (object.needsValidationPreparation) {
    QX_RETURN_IF_ERROR(QXI_PrepareForValidation(object, only, 0));
  }
  // Each validation starts a new list, so pointers from an earlier one must no longer be used.
  Validator validator(object, object.needExtras().findings.emplace(), level);
  QX_RETURN_IF_ERROR(attribute ? validator.QXI_CheckAttribute(*attribute)
                               : validator.QXI_ValidateAttributes());
  // One finding of any severity that the level lets through makes the result a failure; the first
  // one is handed out right away.
  return nextFinding(object, *finding) == QX_OK ? QX_ERR_VALIDATION_FAILED : QX_VALIDATES;
}

}  // namespace
}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_Validate_Message(int32_t msgID, ValErrObj** finding,
                                     QX_VALIDATION_LEVEL level) {
  return exported([&] { return validate(msgID, {}, finding, level); });
}

QXStatus QX_CALL QX_Validate_File(int32_t fileID, ValErrObj** finding, QX_VALIDATION_LEVEL level) {
  return QX_Validate_Message(fileID, finding, level);
}

QXStatus QX_CALL QX_Validate_Attribute(int32_t msgID, uint32_t tag, ValErrObj** finding,
                                       QX_VALIDATION_LEVEL level) {
  return exported([&] { return validate(msgID, Tag{tag}, finding, level); });
}

// Continues after the finding that the validation itself handed out, and gives QX_END_OF_LIST when
// none is left or when the object was never validated.
QXStatus QX_CALL QX_Get_Next_Validate_Error(int32_t msgID, ValErrObj** finding) {
  return exported([&] {
    if (!finding) return QX_ERR_NULL_PARAMETER;
    QX_ASSIGN_OR_RETURN(MsgObj & object, objectOf(msgID));
    return nextFinding(object, *finding);
  });
}
