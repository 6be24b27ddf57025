// The attributes whose dictionary VR is "US or SS": Pixel Representation (0028,0103) chooses.
#pragma once

#include "foundation/tag.h"
#include "foundation/vr.h"
#include "message/object/msg_obj.h"

namespace quexon {

/// Whether the VR of the attribute is US or SS as the pixel data is unsigned or signed.
bool isSignedWithPixels(Tag tag);

/// SS where the Pixel Representation in force is 1, else US. In an item that has none of its own,
/// the data set around it decides (PS3.5 A.1, PS3.3 C.7.6.3.1.1).
Vr vrOfPixelSign(const MsgObj& object);

/// Gives such attributes that precede Pixel Representation in the object the VR that it chooses.
void settleEarlierSigns(MsgObj& object);

/// The VR that the library gives an attribute whose dictionary VR is `vr`.
inline Vr settledVr(const MsgObj& object, Tag tag, Vr vr) {
  return (vr == Vr::US || vr == Vr::SS) && isSignedWithPixels(tag) ? vrOfPixelSign(object) : vr;
}

}  // namespace quexon
