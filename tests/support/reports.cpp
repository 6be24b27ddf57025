/*
 * Builds a sample structured report and prints a report as text, so that tests can compare trees
 * as strings. createReport makes the root, and addEveryValueType fills it through addPlainValues
 * and addCoordinates. describeReport prints the root and then walks the tree depth first, with a
 * new NodeReader for each node. The methods of a NodeReader share its buffers and count_, so a
 * value must be printed before the next read overwrites it.
 */
#include "support/reports.h"

#include <sstream>

#include "support/library_test.h"

namespace quexon::test {
namespace {

constexpr int32_t kSize = 1024;
using Text = char[kSize];

// Locations stand for nodes in the printed text, which therefore contains no node IDs.
std::string locationOf(int32_t node) {
  Text location = "";
  EXPECT_OK(QX_SR_Get_Location(node, kSize, location));
  return location;
}

/// Reads the values of one node.
class NodeReader {
 public:
  NodeReader(int32_t node, std::ostream& out) : node_(node), out_(out) {}

  // The concept name comes first and its status is dropped, so a node without one simply prints
  // none. The value read after it reuses the same buffers, which is fine because code() has
  // already printed them.
  void read(QX_SR_NODE_TYPE type) {
    code(QX_SRH_Get_Concept_Name);
    switch (type) {
      case QX_SR_NODE_TEXT: return text(QX_SRH_Get_TEXT_Data);
      // Unlike the concept name, the value of a CODE node must be present, so here the status is
      // checked.
      case QX_SR_NODE_CODE: EXPECT_OK(code(QX_SRH_Get_CODE_Data)); return;
      case QX_SR_NODE_NUM: return numbers();
      case QX_SR_NODE_DATETIME: return text(QX_SRH_Get_DATETIME_Data);
      case QX_SR_NODE_DATE: return text(QX_SRH_Get_DATE_Data);
      case QX_SR_NODE_TIME: return text(QX_SRH_Get_TIME_Data);
      case QX_SR_NODE_UIDREF: return text(QX_SRH_Get_UIDREF_Data);
      case QX_SR_NODE_PNAME: return text(QX_SRH_Get_PNAME_Data);
      case QX_SR_NODE_SCOORD: return planePoints();
      case QX_SR_NODE_SCOORD3D: return spacePoints();
      case QX_SR_NODE_TCOORD_D:
        return times(QX_SRH_Get_TCOORD_D_First_Data, QX_SRH_Get_TCOORD_D_Next_Data);
      case QX_SR_NODE_TCOORD_O:
        return times(QX_SRH_Get_TCOORD_O_First_Data, QX_SRH_Get_TCOORD_O_Next_Data);
      case QX_SR_NODE_TCOORD_R: return samples();
      case QX_SR_NODE_COMPOSITE: return composite();
      case QX_SR_NODE_IMAGE:
        return instance<int32_t>(QX_SRH_Get_IMAGE_Data, QX_SRH_Get_IMAGE_Frames);
      case QX_SR_NODE_WAVEFORM:
        return instance<uint16_t>(QX_SRH_Get_WAVEFORM_Data, QX_SRH_Get_WAVEFORM_Channels);
      case QX_SR_NODE_CONTAINER: return container();
      case QX_SR_NODE_REFERENCE: return reference();
    }
  }

 private:
  void show(const auto&... values) { ((out_ << ' ' << values), ...); }

  // Serves the calls that give three strings, such as a concept name, a code value or a qualifier.
  // It prints nothing on failure and leaves it to the caller whether that matters.
  QXStatus code(auto get) {
    const QXStatus status = get(node_, a_, kSize, b_, kSize, c_, kSize);
    if (status == QX_OK) out_ << " (" << a_ << ',' << b_ << ',' << c_ << ')';
    return status;
  }

  void text(auto get) {
    EXPECT_OK(get(node_, a_, kSize));
    show(a_);
  }

  /// Takes the status of the first read, and makes the others.
  void series(QXStatus first, auto next, const auto&... values) {
    ASSERT_OK(first);
    show(values...);
    // The first read has already set count_, so the loop starts at 1: with a count of 3 it reads
    // twice more. The values are references to the variables that next() fills, so each show
    // prints the latest read. One further call must then report the end.
    for (int32_t index = 1; index < count_; ++index) {
      EXPECT_OK(next());
      show(values...);
    }
    EXPECT_EQ(next(), QX_END_OF_VALUES);
  }

  void numbers() {
    Text number = "";
    const QXStatus status =
        QX_SRH_Get_NUM_Data(node_, number, kSize, &count_, a_, kSize, b_, kSize, c_, kSize);
    // A NUM node may have no value; its value and unit are then left out. Another error goes on to
    // series, which fails the test.
    if (status != QX_ERR_NO_VALUE) {
      series(
          status, [&] { return QX_SRH_Get_NUM_Next_Data(node_, number, kSize); }, number);
      // The unit must be printed here, because reading the qualifier below overwrites the same
      // three buffers. The further numbers went to their own buffer and left the unit intact.
      show(a_, b_, c_);
    }
    // The qualifier is optional, so its status is dropped, and it is read even when there is no
    // value.
    code(QX_SRH_Get_NUM_Qualifier);
  }

  void planePoints() {
    float x = 0, y = 0;
    QX_SR_GRAPHIC_TYPE type{};
    // count_ is in points, not in single coordinates: each further read gives one x and one y.
    series(
        QX_SRH_Get_SCOORD_First_Data(node_, &x, &y, &count_, &type),
        [&] { return QX_SRH_Get_SCOORD_Next_Data(node_, &x, &y); }, x, y);
    show("shape", type);
  }

  void spacePoints() {
    float xyz[3] = {};
    // Set by the library and not freed here. It stays null when there is no UID, and "nowhere" is
    // printed then.
    char* uid = nullptr;
    QX_SR_GRAPHIC_TYPE type{};
    series(
        QX_SRH_Get_SCOORD3D_First_Data(node_, &uid, xyz, &count_, &type),
        [&] { return QX_SRH_Get_SCOORD3D_Next_Data(node_, xyz); }, xyz[0], xyz[1], xyz[2]);
    show("shape", type, uid ? uid : "nowhere");
  }

  // Serves both TCOORD_D and TCOORD_O, whose values are strings. Each read replaces the one before
  // in a_, after series has printed it.
  void times(auto first, auto next) {
    QX_SR_TEMPORAL_RANGE type{};
    series(
        first(node_, a_, kSize, &count_, &type), [&] { return next(node_, a_, kSize); }, a_);
    show("range", type);
  }

  void samples() {
    uint32_t sample = 0;
    QX_SR_TEMPORAL_RANGE type{};
    series(
        QX_SRH_Get_TCOORD_R_First_Data(node_, &sample, &count_, &type),
        [&] { return QX_SRH_Get_TCOORD_R_Next_Data(node_, &sample); }, sample);
    show("range", type);
  }

  void composite() {
    EXPECT_OK(QX_SRH_Get_COMPOSITE_Data(node_, a_, kSize, b_, kSize));
    // Of the two strings read, only the second is printed.
    show(b_);
  }

  // Part is the element type that the list call expects: int32_t for the frames of an image,
  // uint16_t for the channels of a waveform.
  template <class Part>
  void instance(auto get, auto getParts) {
    EXPECT_OK(get(node_, a_, kSize, b_, kSize, &count_));
    show(b_);
    // Without a list there is nothing more to read, and the capacity of count_ - 1 below would be
    // negative.
    if (count_ == 0) return;
    std::vector<Part> parts(count_);
    // A buffer one element too small must be refused before the exact size is accepted: for two
    // frames, a capacity of 1 fails and 2 succeeds.
    EXPECT_EQ(getParts(node_, parts.data(), count_ - 1), QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER);
    EXPECT_OK(getParts(node_, parts.data(), count_));
    for (const Part part : parts) show(part);
  }

  void container() {
    QX_SR_CONTINUITY continuity{};
    EXPECT_OK(QX_SRH_Get_CONTAINER_Data(node_, &continuity, a_, kSize));
    show(continuity == QX_SR_SEPARATE ? "separate" : "continuous");
    // The template identifier is printed only when the container has one.
    if (*a_) show("TID", a_);
  }

  void reference() {
    int32_t target = 0;
    EXPECT_OK(QX_SRH_Get_Reference(node_, &target));
    show("->", locationOf(target));
  }

  int32_t node_;
  std::ostream& out_;
  Text a_ = "", b_ = "", c_ = "";
  int32_t count_ = 0;
};

void describeChildren(int32_t node, std::ostream& out) {
  struct Child {
    int32_t id;
    QX_SR_RELATIONSHIP relationship;
    QX_SR_NODE_TYPE type;
  };
  int32_t count = 0;
  ASSERT_OK(QX_SR_Get_Child_Count(node, &count));

  // Resolving a reference moves the walks, so the children are listed first.
  std::vector<Child> children(count);
  for (Child& child : children) {
    // The first element starts the walk and the others continue it, so the children must be read
    // in this order without another walk in between.
    const auto step = &child == children.data() ? QX_SRH_Get_First_Child : QX_SRH_Get_Next_Child;
    int isLast = 0;
    ASSERT_OK(step(node, &child.id, &child.relationship, &child.type, &isLast));
    // The flag must be set for the last child and for no earlier one.
    EXPECT_EQ(isLast, &child == &children.back());
  }
  for (const Child& child : children) {
    out << '\n' << locationOf(child.id) << " r" << child.relationship << " t" << child.type;
    NodeReader(child.id, out).read(child.type);
    // By now the walk over this node's children is complete, so the recursion is free to start
    // walks of its own.
    describeChildren(child.id, out);
  }
}

// Nothing is nested below these items, so one variable takes each ID in turn and the last one is
// not used.
void addPlainValues(int32_t root) {
  int32_t id = 0;
  EXPECT_OK(
      QX_SRH_Add_PNAME_Child(root, QX_SR_HAS_OBS_CONTEXT, "P", "99Q", "Observer", "Doe^Jane", &id));
  EXPECT_OK(
      QX_SRH_Add_UIDREF_Child(root, QX_SR_HAS_OBS_CONTEXT, "U", "99Q", "Device", "1.2.3", &id));
  EXPECT_OK(QX_SRH_Add_DATE_Child(root, QX_SR_HAS_ACQ_CONTEXT, "D", "99Q", "Day", "20240229", &id));
  EXPECT_OK(QX_SRH_Add_TIME_Child(root, QX_SR_HAS_ACQ_CONTEXT, "T", "99Q", "Hour", "1230", &id));
  EXPECT_OK(
      QX_SRH_Add_DATETIME_Child(root, QX_SR_CONTAINS, "M", "99Q", "Moment", "202402291230", &id));
  EXPECT_OK(QX_SRH_Add_CODE_Child(root, QX_SR_HAS_CONCEPT_MOD, "L", "99Q", "Language", "en",
                                  "RFC5646", "English", &id));
  EXPECT_OK(QX_SRH_Add_COMPOSITE_Child(root, QX_SR_CONTAINS, "1.2.840.10008.5.1.4.1.1.88.11",
                                       "1.2.4", &id));
}

/// Gives the image.
int32_t addCoordinates(int32_t parent) {
  // 70000 does not fit in 16 bits, so a frame number cut to that size would show in the
  // description.
  constexpr int32_t kFrames[] = {2, 70000};
  constexpr uint16_t kChannels[] = {1, 2};
  constexpr float kPoints[][3] = {{1, 2, 3}, {4, 5, 6}};
  // Four characters and 60 digits make 64, the greatest length of a DICOM UID.
  const std::string longestUid = "1.2." + std::string(60, '7');
  int32_t id = 0, image = 0, waveform = 0;

  EXPECT_OK(QX_SRH_Add_SCOORD_Child(parent, QX_SR_CONTAINS, 1.5F, 2, QX_SR_GRAPHIC_CIRCLE, &id));
  // A circle takes two points, the centre and one on its edge, so this call completes it. It must
  // come before id is reused for the next item.
  EXPECT_OK(QX_SRH_Set_SCOORD_Next_Data(id, 3, 4));
  EXPECT_OK(QX_SRH_Add_IMAGE_Child(id, QX_SR_SELECTED_FROM, "1.2.840.10008.5.1.4.1.1.2.1", "1.2.5",
                                   &image));
  EXPECT_OK(QX_SRH_Set_IMAGE_Frames(image, kFrames, 1));
  // Set a second time with a longer list, so that giving frames to an image that already has some
  // is covered too.
  EXPECT_OK(QX_SRH_Set_IMAGE_Frames(image, kFrames, 2));
  EXPECT_OK(QX_SRH_Add_SCOORD3D_Child(parent, QX_SR_CONTAINS, longestUid.c_str(), kPoints[0],
                                      QX_SR_GRAPHIC_POLYLINE, &id));
  EXPECT_OK(QX_SRH_Set_SCOORD3D_Next_Data(id, kPoints[1]));

  EXPECT_OK(QX_SRH_Add_TCOORD_R_Child(parent, QX_SR_CONTAINS, 10, QX_SR_RANGE_SEGMENT, &id));
  EXPECT_OK(QX_SRH_Set_TCOORD_R_Next_Data(id, 20));
  EXPECT_OK(QX_SRH_Add_WAVEFORM_Child(id, QX_SR_SELECTED_FROM, "1.2.840.10008.5.1.4.1.1.9.1.1",
                                      "1.2.6", &waveform));
  EXPECT_OK(QX_SRH_Set_WAVEFORM_Channels(waveform, kChannels, 2));
  EXPECT_OK(QX_SRH_Add_TCOORD_O_Child(parent, QX_SR_CONTAINS, "0.5", QX_SR_RANGE_MULTIPOINT, &id));
  EXPECT_OK(QX_SRH_Set_TCOORD_O_Next_Data(id, "1.5"));
  EXPECT_OK(QX_SRH_Add_TCOORD_D_Child(parent, QX_SR_CONTAINS, "2023", QX_SR_RANGE_SEGMENT, &id));
  EXPECT_OK(QX_SRH_Set_TCOORD_D_Next_Data(id, "2024"));
  return image;
}

}  // namespace

int32_t createReport() {
  int32_t root = 0;
  EXPECT_OK(
      QX_SRH_Create_SR("COMPREHENSIVE_3D_SR", "1500", QX_SR_SEPARATE, "R", "99Q", "Report", &root));
  return root;
}

void addEveryValueType(int32_t root) {
  addPlainValues(root);
  int32_t findings = 0, size = 0, note = 0;
  // This container is added without a template or a concept name; the name follows in a call of
  // its own.
  EXPECT_OK(QX_SRH_Add_CONTAINER_Child(root, QX_SR_CONTAINS, QX_SR_CONTINUOUS, nullptr, &findings));
  EXPECT_OK(QX_SRH_Set_Concept_Name(findings, "F", "99Q", "Findings"));
  // The coordinates must be added before the reference below, which needs the image as its target.
  const int32_t image = addCoordinates(findings);

  EXPECT_OK(QX_SRH_Add_NUM_Child(root, QX_SR_CONTAINS, "S", "99Q", "Size", "12.5", "mm", "UCUM",
                                 "millimeter", &size));
  EXPECT_OK(QX_SRH_Set_NUM_Qualifier(size, "114009", "DCM", "Value out of range"));
  EXPECT_OK(QX_SRH_Add_Reference(size, QX_SR_INFERRED_FROM, image));
  // The note takes another route into the tree: it is created on its own and attached afterwards.
  EXPECT_OK(QX_SRH_Create_TEXT_Node("N", "99Q", "Note", "Round", &note));
  EXPECT_OK(QX_SRH_Add_Child(size, QX_SR_HAS_PROPERTIES, &note));
}

std::string describeReport(int32_t root) {
  std::ostringstream out;
  out << locationOf(root);
  // The root has no parent from which to read a type, so it is taken to be a container, and its
  // line has no "r" and "t" parts. Later lines begin with their line break, so the text does not
  // end with one.
  NodeReader(root, out).read(QX_SR_NODE_CONTAINER);
  describeChildren(root, out);
  return out.str();
}

}  // namespace quexon::test
