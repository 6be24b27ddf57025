// Makes a structured-report tree of a hostile object, reads every node with every content getter,
// turns the tree back into a message, and frees it. The first byte chooses the size of the text
// buffers; the rest is a hostile object as decodeHostileMessage reads it.
#include <array>
#include <vector>

#include "fuzz/fuzzing.h"

using quexon::test::require;

namespace {

/// Deeper nodes are not visited; a tree that deep takes no new paths.
constexpr int kDeepestNode = 12;
// Caps each loop of follow-up reads. The count that a first read reports is hostile too, so no
// loop relies on it.
constexpr int32_t kMostPointsRead = 16;
// Both the length of the arrays in readContent and the limit passed with them, so the two must
// stay equal.
constexpr int32_t kMostFrames = 8;

/// Texts of exactly `size` bytes, so that the sanitizer sees a write beyond one.
struct Texts {
  explicit Texts(size_t bytes) : size(static_cast<int32_t>(bytes)), a(bytes), b(bytes), c(bytes) {}
  int32_t size;
  std::vector<char> a, b, c;
};

// Tries each coordinate getter whatever the type of the node. A first read that does not return
// QX_OK skips its follow-up loop; otherwise up to 1 + 16 reads are made, and the values are
// dropped.
void readPoints(int32_t node, Texts& texts) {
  float x = 0;
  float y = 0;
  float xyz[3] = {};
  int32_t count = 0;
  uint32_t sample = 0;
  QX_SR_GRAPHIC_TYPE graphic{};
  QX_SR_TEMPORAL_RANGE range{};
  char* frameOfReference = nullptr;
  if (QX_SRH_Get_SCOORD_First_Data(node, &x, &y, &count, &graphic) == QX_OK) {
    for (int32_t i = 0; i < kMostPointsRead && QX_SRH_Get_SCOORD_Next_Data(node, &x, &y) == QX_OK;
         ++i) {
    }
  }
  if (QX_SRH_Get_SCOORD3D_First_Data(node, &frameOfReference, xyz, &count, &graphic) == QX_OK) {
    for (int32_t i = 0; i < kMostPointsRead && QX_SRH_Get_SCOORD3D_Next_Data(node, xyz) == QX_OK;
         ++i) {
    }
  }
  if (QX_SRH_Get_TCOORD_R_First_Data(node, &sample, &count, &range) == QX_OK) {
    for (int32_t i = 0;
         i < kMostPointsRead && QX_SRH_Get_TCOORD_R_Next_Data(node, &sample) == QX_OK; ++i) {
    }
  }
  if (QX_SRH_Get_TCOORD_O_First_Data(node, texts.a.data(), texts.size, &count, &range) == QX_OK) {
    for (int32_t i = 0; i < kMostPointsRead &&
                        QX_SRH_Get_TCOORD_O_Next_Data(node, texts.a.data(), texts.size) == QX_OK;
         ++i) {
    }
  }
  if (QX_SRH_Get_TCOORD_D_First_Data(node, texts.a.data(), texts.size, &count, &range) == QX_OK) {
    for (int32_t i = 0; i < kMostPointsRead &&
                        QX_SRH_Get_TCOORD_D_Next_Data(node, texts.a.data(), texts.size) == QX_OK;
         ++i) {
    }
  }
}

void readContent(int32_t node, Texts& texts) {
  char* a = texts.a.data();
  char* b = texts.b.data();
  char* c = texts.c.data();
  const int32_t n = texts.size;
  int32_t count = 0;
  QX_SRH_Get_Concept_Name(node, a, n, b, n, c, n);
  QX_SRH_Get_CODE_Data(node, a, n, b, n, c, n);
  QX_SRH_Get_NUM_Qualifier(node, a, n, b, n, c, n);
  using TextGetter = QXStatus(QX_CALL*)(int32_t, char*, int32_t);
  for (const TextGetter getter :
       {QX_SRH_Get_TEXT_Data, QX_SRH_Get_DATETIME_Data, QX_SRH_Get_DATE_Data, QX_SRH_Get_TIME_Data,
        QX_SRH_Get_UIDREF_Data, QX_SRH_Get_PNAME_Data}) {
    getter(node, a, n);
  }
  // The first and the last text share buffer a, which is harmless because only the calls matter
  // here and no text is looked at afterwards.
  if (QX_SRH_Get_NUM_Data(node, a, n, &count, b, n, c, n, a, n) == QX_OK) {
    for (int32_t i = 0; i < kMostPointsRead && QX_SRH_Get_NUM_Next_Data(node, a, n) == QX_OK; ++i) {
    }
  }
  readPoints(node, texts);
  QX_SRH_Get_COMPOSITE_Data(node, a, n, b, n);
  QX_SRH_Get_IMAGE_Data(node, a, n, b, n, &count);
  QX_SRH_Get_WAVEFORM_Data(node, a, n, b, n, &count);
  std::array<int32_t, kMostFrames> frames{};
  QX_SRH_Get_IMAGE_Frames(node, frames.data(), kMostFrames);
  std::array<uint16_t, kMostFrames> channels{};
  QX_SRH_Get_WAVEFORM_Channels(node, channels.data(), kMostFrames);
  QX_SR_CONTINUITY continuity{};
  QX_SRH_Get_CONTAINER_Data(node, &continuity, a, n);
  int32_t target = 0;
  QX_SRH_Get_Reference(node, &target);
}

// Visits a node before its children. One Texts serves the whole tree, so each read overwrites the
// last and nothing in it may be kept across the recursion.
void walk(int32_t node, Texts& texts, int depth) {
  int32_t count = 0;
  QX_SR_Get_Child_Count(node, &count);
  QX_SR_Get_Location(node, texts.size, texts.a.data());
  QX_SR_NODE_TYPE type{};
  QX_SRH_Get_NodeType(node, &type);
  readContent(node, texts);
  // Checked after the reads: with the root at depth 0, nodes at depth 12 are still read but their
  // children are not.
  if (depth >= kDeepestNode) return;

  int32_t child = 0;
  QX_SR_RELATIONSHIP relationship{};
  int isLast = 0;
  // QX_ERR_TAG does not end the loop, so a child reported with that status is still walked and its
  // later siblings are still reached.
  for (QXStatus status = QX_SRH_Get_First_Child(node, &child, &relationship, &type, &isLast);
       status == QX_OK || status == QX_ERR_TAG;
       status = QX_SRH_Get_Next_Child(node, &child, &relationship, &type, &isLast)) {
    // Covers a call that leaves child at its initial 0, which would otherwise be walked as a node.
    if (child == 0) break;
    walk(child, texts, depth + 1);
    if (isLast) break;
  }
  // Runs the second pair of child getters over the same children without recursing, since the loop
  // above has already walked them.
  for (QXStatus status = QX_SR_Get_First_Child(node, &child, &isLast);
       status == QX_OK && child != 0 && !isLast;
       status = QX_SR_Get_Next_Child(node, &child, &isLast)) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Without a first byte there is no choice to read, and size - 1 would wrap round to a huge
  // length.
  if (size < 1) return 0;
  int32_t id = quexon::test::decodeHostileMessage(data + 1, size - 1);
  if (id == -1) return 0;
  constexpr size_t kLargeText = 1024;
  // Zero selects 1024 bytes; other values give 1 to 16: 1 gives 2, 15 gives 16 and 16 gives 1. A
  // buffer is therefore never empty.
  Texts texts(data[0] != 0 ? data[0] % 16 + 1 : kLargeText);
  if (QX_Message_To_SR(id) == QX_OK) {
    int32_t root = 0;
    // The root carries the message's own ID, so the walk, the conversion back and the final free
    // all work on one number.
    require(QX_SR_Get_Root(id, &root) == QX_OK && root == id, "the root");
    walk(root, texts, 0);
    require(QX_SR_To_Message(root) == QX_OK, "a message again");
  }
  // Reached whether or not the tree could be made, so the message is released on both paths.
  require(QX_Free_Message(&id) == QX_OK, "free");
  return 0;
}
