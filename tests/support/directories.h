// Directories as text, so that trees can be compared: "PATIENT a(STUDY b)PATIENT c".
// A record is labelled by its Patient ID, Study ID, Series Number or Instance Number.
#pragma once

#include <string>

#include "support/library_test.h"

namespace quexon::test {

/// The tree of a directory in memory, and that of the handler's. A failure fails the test.
std::string treeInMemory(int32_t directory);
std::string treeOfHandler(int32_t directory);

/// The tree of a file, which both interfaces must agree on.
std::string treeOfFile(const std::string& path);

/// Adds a record with its label: through the handler, or to an entity in memory. There, an entity
/// of 0 becomes a new one below the parent.
int32_t addHandlerRecord(int32_t parent, const std::string& type, const std::string& label);
int32_t addRecord(int32_t directory, int32_t parent, int32_t& entity, const std::string& type,
                  const std::string& label);

int32_t rootEntityOf(int32_t directory);

/// The record at these positions, from 0, on the way down from the root.
int32_t handlerRecordAt(int32_t directory, const std::vector<int>& path);

/// The bytes of a directory with the tree kSampleTree.
std::string sampleDirectory(bool withUndefinedLengths);
inline constexpr char kSampleTree[] =
    "PATIENT a(STUDY s(SERIES 1(IMAGE 1IMAGE 2)))PATIENT bPATIENT c";

}  // namespace quexon::test
