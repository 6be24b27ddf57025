// Reading the library's XML form into an object.
#pragma once

#include <optional>
#include <string_view>

#include "foundation/memory/containers.h"
#include "foundation/vr.h"
#include "message/object/msg_obj.h"
#include "message/object/private_blocks.h"

namespace quexon {

/// What one Attribute start tag says. The VR stays from one element to the next unless a start tag
/// gives it anew; the other fields belong to one start tag.
struct AttributeDescription {
  std::optional<Tag> tag;
  Vr vr = Vr::UN;
  bool hasVr = false;  ///< This start tag gave the VR.
  String encoding;
  std::optional<String> creator;
  /// The element lies in an item of a document in an encapsulated syntax, where pixel data that is
  /// items ended by a sequence delimiter was encapsulated in the stream, as an icon is.
  bool isInEncapsulatedItem = false;

  PrivateName privateName() const {
    return {*creator, tag->group(), static_cast<uint8_t>(tag->element())};
  }
};

/// The tag whose value the element sets: for a private one, where the object keeps its creator's
/// block. QX_ERR_PRIVATE_CODE without that block.
Result<Tag> targetTagOf(MsgObj& object, const AttributeDescription& description);

/// Fills the description from the text of a start tag after its name. False when the text is not
/// a list of names and quoted values, which is logged.
bool parseAttributeDescription(AttributeDescription& description, std::string_view text);

/// Sets the attribute's value from the content of its element. Statuses that say that a text was
/// stored although it breaks the rules of its VR do not end the values that follow.
QXStatus convertXmlValue(MsgObj& object, const AttributeDescription& description,
                         std::string_view content);

/// The float of an FL text below the range of normal floats, which the value setters refuse but a
/// float holds, with fewer bits, and files do too: the float nearest to the text's decimal reading.
/// None for any other text, and for one too small for any float.
std::optional<float> subnormalFloatOf(std::string_view text);

/// Reads the attributes of a whole text into the object, which the caller has locked.
QXStatus convertXmlToMessage(MsgObj& object, std::string_view text);

}  // namespace quexon
