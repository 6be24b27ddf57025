/*
 * Feeds XML text to the library in blocks and gathers the XML it writes, with MemorySink checking
 * the blocks on the way out.
 */
#include "support/xml.h"

namespace quexon::test {

QXStatus QX_CALL XmlSource::read(int32_t, void* source, uint32_t* length, void** data, int isFirst,
                                 int* isLast) {
  XmlSource& self = *static_cast<XmlSource*>(source);
  if (isFirst) {
    self.given_ = 0;
    ++self.passes_;
  }
  // assign stops at the end of the text: 10 bytes with a cut of 4 go out as 4, 4 and 2.
  self.block_.assign(self.text_, self.given_, self.cut_);
  self.given_ += self.block_.size();
  *length = static_cast<uint32_t>(self.block_.size());
  *data = self.block_.data();
  *isLast = self.given_ == self.text_.size();
  return QX_OK;
}

std::string xmlOf(int32_t id, uint32_t options) {
  MemorySink sink;
  EXPECT_OK(QX_Message_To_XML(id, &sink, options, MemorySink::writeStream));
  EXPECT_TRUE(sink.isComplete);
  return sink.bytes;
}

QXStatus readXml(int32_t id, std::string_view text, size_t cut) {
  XmlSource source(text, cut);
  return QX_XML_To_Message(id, &source, XmlSource::read);
}

}  // namespace quexon::test
