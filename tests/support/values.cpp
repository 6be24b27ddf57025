/*
 * Wraps the library's calls for opening objects and for setting, reading and listing values, so
 * that a test can use each in one expression. Some statuses are checked on the spot; others come
 * back as a result, such as marker text or an empty list. Block transfers pass a small struct on
 * the caller's stack as user information, which the two callbacks update from one call to the
 * next.
 */
#include "support/values.h"

namespace quexon::test {
namespace {

constexpr size_t kLongestText = 64 * 1024;

struct Received {
  std::vector<std::string> blocks;
  bool ended = false;
};

QXStatus QX_CALL receive(int32_t, uint32_t, void* userInfo, uint32_t length, const void* data,
                         int isFirst, int isLast) {
  auto& received = *static_cast<Received*>(userInfo);
  // An empty list stands for "nothing received yet", so isFirst must be set on the first call and
  // on no later one.
  EXPECT_EQ(isFirst != 0, received.blocks.empty());
  EXPECT_FALSE(received.ended);
  received.blocks.emplace_back(static_cast<const char*>(data), length);
  received.ended = isLast != 0;
  return QX_OK;
}

struct Supply {
  const std::vector<std::string>& blocks;
  size_t next = 0;
};

QXStatus QX_CALL supply(uint32_t, uint32_t, int, void* userInfo, int32_t* length, void** data,
                        int* isLast) {
  auto& source = *static_cast<Supply*>(userInfo);
  // Stepping on here makes isLast true with the final block: with two blocks, next is 1 and then
  // 2. The list needs at least one block, since at() throws on an empty one.
  const std::string& block = source.blocks.at(source.next++);
  *length = static_cast<int32_t>(block.size());
  *data = const_cast<char*>(block.data());
  *isLast = source.next == source.blocks.size();
  return QX_OK;
}

}  // namespace

int32_t openEmptyMessage() {
  int32_t id = -1;
  EXPECT_OK(QX_Open_Empty_Message(&id));
  return id;
}

int32_t openEmptyItem() {
  int32_t id = -1;
  EXPECT_OK(QX_Open_Empty_Item(&id));
  return id;
}

int32_t addItem(int32_t parent, uint32_t sequence) {
  const int32_t item = openEmptyItem();
  EXPECT_OK(QX_Set_Next_Value_From_Int(parent, sequence, item));
  return item;
}

void setTexts(int32_t id, uint32_t tag, const std::vector<std::string>& values) {
  EXPECT_OK(QX_Set_Value_To_Empty(id, tag));
  for (const std::string& value : values) {
    EXPECT_OK(QX_Set_Next_Value_From_String(id, tag, value.c_str())) << value;
  }
}

std::string textOf(int32_t id, uint32_t tag) {
  char text[kLongestText];
  const QXStatus status = QX_Get_Value_To_String(id, tag, sizeof text, text);
  // Only QX_OK gives text, so any other status shows up in a comparison as its number in angle
  // brackets.
  return status == QX_OK ? text : "<" + std::to_string(status) + ">";
}

std::vector<std::string> textsOf(int32_t id, uint32_t tag) {
  int32_t count = 0;
  // A NULL value becomes one empty text, which keeps it apart from an attribute with a count of 0,
  // whose list is empty.
  if (QX_Get_Value_Count(id, tag, &count) == QX_VALUE_IS_NULL) return {""};
  std::vector<std::string> texts;
  for (int32_t number = 0; number < count; ++number) {
    char text[kLongestText];
    const auto read = number == 0 ? QX_Get_Value_To_String : QX_Get_Next_Value_To_String;
    EXPECT_THAT(read(id, tag, sizeof text, text), testing::AnyOf(QX_OK, QX_VALUE_IS_NULL));
    texts.emplace_back(text);
  }
  return texts;
}

std::vector<int32_t> itemsOf(int32_t id, uint32_t sequence) {
  std::vector<int32_t> items;
  int32_t item = -1;
  // Any status but QX_OK ends the walk, so a sequence without items gives an empty list and no
  // failure.
  for (QXStatus status = QX_Get_Value_To_Int(id, sequence, &item); status == QX_OK;
       status = QX_Get_Next_Value_To_Int(id, sequence, &item)) {
    items.push_back(item);
  }
  return items;
}

std::vector<std::string> blocksOf(int32_t id, uint32_t tag) {
  Received received;
  EXPECT_OK(QX_Get_Value_To_Function(id, tag, &received, receive));
  EXPECT_TRUE(received.ended);
  return received.blocks;
}

std::string bytesOf(int32_t id, uint32_t tag) {
  std::string all;
  for (const std::string& block : blocksOf(id, tag)) all += block;
  return all;
}

QXStatus setBlocks(int32_t id, uint32_t tag, const std::vector<std::string>& blocks) {
  Supply source{blocks};
  return QX_Set_Value_From_Function(id, tag, &source, supply);
}

std::vector<uint32_t> tagsOf(int32_t id) {
  std::vector<uint32_t> tags;
  uint32_t tag = 0;
  for (QXStatus status = QX_Get_First_Attribute(id, &tag, nullptr, nullptr); status == QX_OK;
       status = QX_Get_Next_Attribute(id, &tag, nullptr, nullptr)) {
    tags.push_back(tag);
  }
  return tags;
}

bool isOpen(int32_t id) { return QXI_msgObjPtr(id) != nullptr; }

}  // namespace quexon::test
