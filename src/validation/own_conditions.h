// The conditions with a rule of their own; condition_table.cpp gives them their names.
#pragma once

#include "validation/conditions.h"

namespace quexon {

/// The conditional attribute itself has values.
Answer QXI_TagHasValueFunction(MsgObj& object, Tag tag);

// The tag's group selects the curve, so the caller must pass the conditional attribute's own tag,
// not an empty one.
Answer curveIsBloodSample(MsgObj& object, Tag tag);
Answer curveUnitsAreCounts(MsgObj& object, Tag tag);
Answer filterCategoryOrSelectorWithoutPresence(MsgObj& object, Tag tag);
Answer selectorOrCategoryWithOperator(MsgObj& object, Tag tag);
Answer paddingLimitWithPixels(MsgObj& object, Tag tag);
Answer noOtherContentValue(MsgObj& object, Tag tag);
// Does not answer CannotTell: a number that cannot be read gives MustBeAbsent.
Answer transferTubeIsNotNull(MsgObj& object, Tag tag);
Answer materialIsNull(MsgObj& object, Tag tag);
Answer doubleSidedWithMaterialText(MsgObj& object, Tag tag);
// Differs from doubleSidedWithMaterialText in looking only at the length of the material, not at
// its text.
Answer materialLengthAndDoubleSided(MsgObj& object, Tag tag);
Answer originalForPresentationOrDerived(MsgObj& object, Tag tag);
Answer usesPaletteOrColor(MsgObj& object, Tag tag);
Answer hasSeveralTiles(MsgObj& object, Tag tag);
Answer respiratoryTriggerIsTime(MsgObj& object, Tag tag);
Answer transmissionButNotTomographic(MsgObj& object, Tag tag);
Answer bodyPartIsPaired(MsgObj& object, Tag tag);
Answer ctOrMrWithoutOrientationCode(MsgObj& object, Tag tag);
Answer imagePlaneIsNotRequired(MsgObj& object, Tag tag);
// Answers MustBeAbsent without reading the aspect ratio unless imagePlaneIsNotRequired gives
// Required.
Answer pixelsAreNotSquareWithoutImagePlane(MsgObj& object, Tag tag);

}  // namespace quexon
