// Opening objects and reading their values in one line, for tests. A failure fails the test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/library_test.h"

namespace quexon::test {

int32_t openEmptyMessage();
int32_t openEmptyItem();

/// Opens an empty item and appends it to a sequence.
int32_t addItem(int32_t parent, uint32_t sequence);

/// Replaces the values.
void setTexts(int32_t id, uint32_t tag, const std::vector<std::string>& values);

/// The first value as text, or "<4043>" and the like when the read fails.
std::string textOf(int32_t id, uint32_t tag);

/// Every value as text; a NULL value is empty.
std::vector<std::string> textsOf(int32_t id, uint32_t tag);

/// The IDs of the items of a sequence.
std::vector<int32_t> itemsOf(int32_t id, uint32_t sequence);

/// The blocks that QX_Get_Value_To_Function hands out, whose flags are checked; and all of them.
std::vector<std::string> blocksOf(int32_t id, uint32_t tag);
std::string bytesOf(int32_t id, uint32_t tag);

/// Sets a value through QX_Set_Value_From_Function, one block to a call.
QXStatus setBlocks(int32_t id, uint32_t tag, const std::vector<std::string>& blocks);

std::vector<uint32_t> tagsOf(int32_t id);

bool isOpen(int32_t id);

}  // namespace quexon::test
