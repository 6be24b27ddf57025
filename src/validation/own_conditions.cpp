/*
 * Decides conditions that need more than one fixed list of tests, such as a tag computed at run
 * time or an answer that depends on an earlier one. The functions keep no state and have the
 * signature of ValidateFunction, through which Rule::answer calls them. They build small rules on
 * the spot and run them on the object. What matters most is how each treats unreadable values: has
 * and holds count them as false, whereas ask and the rules can pass them on as CannotTell.
 */
#include "validation/own_conditions.h"

#include "message/definition/templates.h"
#include "message/object/attributes.h"
#include "message/value/get_values.h"
#include "quexon/tags.h"

namespace quexon {
namespace {

constexpr Answer requiredIf(bool holds) { return holds ? Answer::Required : Answer::MustBeAbsent; }

bool has(MsgObj& object, Tag tag) { return hasValues(tag).holds(object); }

// True gives Required, False MustBeAbsent and Unreadable CannotTell. The tag can be empty, since a
// rule made of tests does not use it.
Answer ask(MsgObj& object, const Test& test) { return when(test).answer(object, {}); }

/// The like of an attribute of group 5000 in the curve group of another.
constexpr Tag inCurveOf(Tag other, Tag attribute) {
  // The low byte comes from the other tag: with group 0x5002 there and 0x5000 in the attribute,
  // the result has group 0x5002 and the attribute's element.
  return {static_cast<uint16_t>(attribute.group() | (other.group() & 0xFF)), attribute.element()};
}

// A failure keeps its status in the result, which materialIsNull depends on.
Result<uint32_t> firstValueLength(MsgObj& object, Tag tag) {
  QX_ASSIGN_OR_RETURN(TagObj & attribute, findAttribute(object, tag));
  return valueLength(object, attribute, 1);
}

/// The text is what fitted into the buffer, also when the read failed.
struct BufferedText {
  char text[Test::kUsualBufferSize] = "";
  // Stays so when the attribute is missing, and the text stays empty.
  QXStatus status = QX_ERR_TAG;

  BufferedText(MsgObj& object, Tag tag, uint32_t number) {
    if (const TagObj* attribute = QXI_FindTag(object, tag)) {
      status = QXI_ValueToString(object, *attribute, number, text);
    }
  }
};

}  // namespace

Answer QXI_TagHasValueFunction(MsgObj& object, Tag tag) { return requiredIf(has(object, tag)); }

Answer curveIsBloodSample(MsgObj& object, Tag tag) {
  return ask(object, begins(inCurveOf(tag, QX_ATT_TYPE_OF_DATA), "BLDSMPL"));
}

Answer curveUnitsAreCounts(MsgObj& object, Tag tag) {
  return ask(object, begins(inCurveOf(tag, QX_ATT_AXIS_UNITS), "CPS|CNTS"));
}

// A category is enough by itself; a selector counts only while the presence filter has no value. A
// lone NULL does not count as a value here, though it does in selectorOrCategoryWithOperator.
Answer filterCategoryOrSelectorWithoutPresence(MsgObj& object, Tag) {
  return requiredIf(hasValue(QX_ATT_FILTER_BY_CATEGORY).holds(object) ||
                    (hasValue(QX_ATT_SELECTOR_ATTRIBUTE).holds(object) &&
                     !hasValue(QX_ATT_FILTER_BY_ATTRIBUTE_PRESENCE).holds(object)));
}

Answer selectorOrCategoryWithOperator(MsgObj& object, Tag) {
  return requiredIf(
      (has(object, QX_ATT_SELECTOR_ATTRIBUTE) || has(object, QX_ATT_FILTER_BY_CATEGORY)) &&
      has(object, QX_ATT_FILTER_BY_OPERATOR));
}

Answer paddingLimitWithPixels(MsgObj& object, Tag) {
  return requiredIf(
      has(object, QX_ATT_PIXEL_PADDING_RANGE_LIMIT) &&
      (has(object, QX_ATT_PIXEL_DATA) || has(object, QX_ATT_PIXEL_DATA_PROVIDER_URL)));
}

Answer noOtherContentValue(MsgObj& object, Tag) {
  for (const Tag tag : {QX_ATT_DATE, QX_ATT_TIME, QX_ATT_PERSON_NAME, QX_ATT_TEXT_VALUE,
                        QX_ATT_NUMERIC_VALUE, QX_ATT_MEASUREMENT_UNITS_CODE_SEQUENCE}) {
    // One attribute with values, even a NULL one, settles the matter.
    if (has(object, tag)) return Answer::MustBeAbsent;
  }
  return Answer::Required;
}

Answer transferTubeIsNotNull(MsgObj& object, Tag) {
  const Result<uint32_t> length = firstValueLength(object, QX_ATT_TRANSFER_TUBE_NUMBER);
  return requiredIf(length && *length != 0);
}

Answer materialIsNull(MsgObj& object, Tag) {
  // Only this status gives Required; a length that was read, even zero, gives MustBeAbsent.
  return requiredIf(firstValueLength(object, QX_ATT_MATERIAL_ID).status() == QX_VALUE_IS_NULL);
}

Answer doubleSidedWithMaterialText(MsgObj& object, Tag) {
  const Answer isDoubleSided =
      ask(object, begins(QX_ATT_COMPENSATOR_MOUNTING_POSITION, "DOUBLE_SIDED"));
  if (isDoubleSided == Answer::CannotTell) return isDoubleSided;
  const QXStatus material = BufferedText(object, QX_ATT_MATERIAL_ID, 1).status;
  // This comes before the mounting position is used, so a NULL or empty material gives
  // MustBeAbsent even for a double-sided compensator.
  if (material == QX_VALUE_IS_NULL || material == QX_ERR_NO_VALUE) return Answer::MustBeAbsent;
  // Other failures, such as the QX_ERR_TAG of a missing attribute, leave the question open.
  return material == QX_OK ? isDoubleSided : Answer::CannotTell;
}

Answer materialLengthAndDoubleSided(MsgObj& object, Tag) {
  const Result<uint32_t> length = firstValueLength(object, QX_ATT_MATERIAL_ID);
  // The length is checked first, so a failed read gives CannotTell whatever the mounting position
  // is.
  if (!length) return Answer::CannotTell;
  return when(begins(QX_ATT_COMPENSATOR_MOUNTING_POSITION, "DOUBLE_SIDED"))
      .ifTrue(requiredIf(*length != 0))
      .answer(object, {});
}

Answer originalForPresentationOrDerived(MsgObj& object, Tag) {
  // An unreadable image type does not return here; the rule below reads it again and answers
  // CannotTell.
  if (begins(QX_ATT_IMAGE_TYPE, "DERIVED").holds(object)) return Answer::Required;
  // Both values are read even if the first is not ORIGINAL, so an unreadable intent always gives
  // CannotTell at this point.
  return both(begins(QX_ATT_IMAGE_TYPE, "ORIGINAL"),
              begins(QX_ATT_PRESENTATION_INTENT_TYPE, "FOR PRESENTATION").buffer(66))
      .answer(object, {});
}

Answer usesPaletteOrColor(MsgObj& object, Tag) {
  const Answer isPalette =
      ask(object, begins(QX_ATT_PHOTOMETRIC_INTERPRETATION, "PALETTE COLOR|ARGB").buffer(50));
  if (isPalette == Answer::Required) return isPalette;
  // If the pixel presentation is unreadable, the palette's answer stands: MustBeAbsent or
  // CannotTell. If it is readable, it decides alone, even when the photometric interpretation was
  // not.
  return when(begins(QX_ATT_PIXEL_PRESENTATION, "COLOR|MIXED").buffer(50))
      .ifUnreadable(isPalette)
      .answer(object, {});
}

Answer hasSeveralTiles(MsgObj& object, Tag) {
  const auto isAboveOne = [&](Tag tag) {
    const Result<uint16_t> tiles = readNumber<uint16_t>(object, tag);
    // A dimension that is missing or unreadable counts as not above one. Tiles of 2 by 1 give
    // Required, 1 by 1 MustBeAbsent.
    return tiles && *tiles > 1;
  };
  return when(begins(QX_ATT_IMAGE_BOX_LAYOUT_TYPE, "TILED"))
      .ifTrue(requiredIf(isAboveOne(QX_ATT_IMAGE_BOX_TILE_HORIZONTAL_DIMENSION) ||
                         isAboveOne(QX_ATT_IMAGE_BOX_TILE_VERTICAL_DIMENSION)))
      .answer(object, {});
}

// The technique is tested first. If it is unreadable, the answer is MustBeAbsent without a look at
// the relative time; if it is readable but does not match, a missing relative time still gives
// Required.
Answer respiratoryTriggerIsTime(MsgObj& object, Tag) {
  return any(begins(QX_ATT_RESPIRATORY_MOTION_COMPENSATION_TECHNIQUE, "TIME|BOTH"),
             !hasValues(QX_ATT_RELATIVE_TIME))
      .ifUnreadable(Answer::MustBeAbsent)
      .answer(object, {});
}

Answer transmissionButNotTomographic(MsgObj& object, Tag) {
  const BufferedText third(object, QX_ATT_IMAGE_TYPE, 3);
  // The status of the third value is ignored, so text that was cut short is still compared. An
  // unreadable fourth value gives CannotTell in the rule below.
  const bool isTomographic =
      beginsWithOneOf(third.text, "TOMO|GATED TOMO|RECON TOMO|RECON GATED TOMO");
  return when(begins(QX_ATT_IMAGE_TYPE, "TRANSMISSION").value(4))
      .ifTrue(requiredIf(!isTomographic))
      .answer(object, {});
}

// An unreadable body part matches neither list and ends as CannotTell, like a part that is in
// neither.
Answer bodyPartIsPaired(MsgObj& object, Tag) {
  const auto isOneOf = [&](const char* parts) {
    return begins(QX_ATT_BODY_PART_EXAMINED, parts).buffer(50).holds(object);
  };
  if (isOneOf("KNEE|BREAST|HIP|SHOULDER|ELBOW|ANKLE|HAND|FOOT")) return Answer::Required;
  return isOneOf("SPINE|SKULL|COCCYX|CHEST|CLAVICLE|ABDOMEN|PELVIS") ? Answer::MustBeAbsent
                                                                     : Answer::CannotTell;
}

Answer ctOrMrWithoutOrientationCode(MsgObj& object, Tag) {
  if (has(object, QX_ATT_PATIENT_ORIENTATION_CODE_SEQUENCE)) return Answer::MustBeAbsent;
  // The UIDs of the enhanced classes begin with these two.
  constexpr char kCtOrMr[] = "1.2.840.10008.5.1.4.1.1.2|1.2.840.10008.5.1.4.1.1.4";
  return begins(QX_ATT_SOP_CLASS_UID, kCtOrMr).buffer(64).holds(object) ? Answer::Required
                                                                        : Answer::CannotTell;
}

Answer imagePlaneIsNotRequired(MsgObj& object, Tag) {
  const TagObj* spacing = QXI_FindTag(object, QX_ATT_PIXEL_SPACING);
  // Spacing that is present but has no definition is not taken for optional, so the answer is then
  // MustBeAbsent.
  return requiredIf(!spacing ||
                    (spacing->definition && spacing->definition->type == AttributeType::Type3));
}

Answer pixelsAreNotSquareWithoutImagePlane(MsgObj& object, Tag tag) {
  if (imagePlaneIsNotRequired(object, tag) != Answer::Required) return Answer::MustBeAbsent;
  const Test isNotOne = !is(QX_ATT_PIXEL_ASPECT_RATIO, 1);
  // A ratio of 4 and 3 gives Required, 1 and 1 MustBeAbsent. Both numbers are read before
  // deciding, so 4 with an unreadable second value gives CannotTell.
  return either(isNotOne, isNotOne.value(2)).answer(object, tag);
}

}  // namespace quexon
