/*
 * Answers questions about directory record types from constant tables: which type may stand below
 * which, which type suits a SOP class, and how a type is coded, named and sorted. Lists of types
 * or UID endings are strings divided by '|', which isAmong and checkFamily compare one whole
 * alternative at a time. kCodedTypes feeds both the numeric codes and the item names, so a change
 * there affects both. The tables are static, so the pointers and references handed out stay valid.
 * In several tables the order of the rows has a meaning and must be kept.
 */
#include "media/dicomdir/record_types.h"

#include <algorithm>

#include "foundation/services.h"
#include "foundation/text.h"
#include "message/definition/templates.h"
#include "quexon/tags.h"

namespace quexon {
namespace {

/// Both are lists of record types. The two interfaces differ in the retired and the newest types.
struct Family {
  // Types that share the same children share a row. Only the first row that names a parent is
  // used, so a second row for the same parent would have no effect.
  const char* parents;
  const char* children;  ///< "*" for any.
};

// clang-format off
constexpr Family kFamiliesInMemory[] = {
    {"ROOT",
     "PATIENT|HANGING PROTOCOL|PRINT QUEUE|IMPLANT|IMPLANT ASSY|IMPLANT GROUP|PRIVATE|TOPIC"},
    {"PATIENT", "STUDY|HL7 STRUC DOC|PRIVATE"},
    {"STUDY", "SERIES|PRIVATE|VISIT|RESULTS|STUDY COMPONENT|FILM SESSION"},
    {"SERIES",
     "IMAGE|RT DOSE|RT STRUCTURE SET|RT PLAN|RT TREAT RECORD|PRESENTATION|WAVEFORM|SR DOCUMENT|"
     "KEY OBJECT DOC|SPECTROSCOPY|RAW DATA|REGISTRATION|FIDUCIAL|ENCAP DOC|VALUE MAP|"
     "STEREOMETRIC|MEASUREMENT|SURFACE|TRACT|PRIVATE|OVERLAY|MODALITY LUT|VOI LUT|CURVE|"
     "STORED PRINT"},
    {"TOPIC",
     "STUDY|SERIES|IMAGE|STORED PRINT|RT DOSE|RT STRUCTURE SET|RT PLAN|RT TREAT RECORD|OVERLAY|"
     "MODALITY LUT|VOI LUT|CURVE|FILM SESSION|PRESENTATION|SR DOCUMENT|KEY OBJECT DOC|"
     "SPECTROSCOPY|RAW DATA|WAVEFORM|REGISTRATION|FIDUCIAL|HL7 STRUC DOC|VALUE MAP|ENCAP DOC|"
     "PRIVATE"},
    {"RESULTS", "INTERPRETATION|PRIVATE"},
    {"PRINT QUEUE", "FILM SESSION|PRIVATE"},
    {"FILM SESSION", "FILM BOX|PRIVATE"},
    {"FILM BOX", "IMAGE BOX|PRIVATE"},
    {"PRIVATE", "*"},
    {"IMAGE|RT DOSE|RT STRUCTURE SET|RT PLAN|RT TREAT RECORD|PRESENTATION|WAVEFORM|SR DOCUMENT|"
     "KEY OBJECT DOC|SPECTROSCOPY|RAW DATA|REGISTRATION|FIDUCIAL|HANGING PROTOCOL|ENCAP DOC|"
     "HL7 STRUC DOC|VALUE MAP|STEREOMETRIC|PALETTE|IMPLANT|IMPLANT ASSY|IMPLANT GROUP|"
     "MEASUREMENT|SURFACE|SURFACE SCAN|TRACT|ASSESSMENT|CURVE|MODALITY LUT|VOI LUT|OVERLAY|"
     "VISIT|INTERPRETATION|STUDY COMPONENT|IMAGE BOX|STORED PRINT",
     "PRIVATE"},
    {"MRDR", ""},
};

// The root is the empty string here and "ROOT" in the table above. The contents differ as well:
// PALETTE may stand at the top only here, PRINT QUEUE only in memory. FILM SESSION has no row
// here, so as a parent it gives QX_ERR_RECORD_TYPE, while in memory it may hold a FILM BOX.
constexpr Family kFamiliesOfHandler[] = {
    {"", "PATIENT|HANGING PROTOCOL|PALETTE|IMPLANT|IMPLANT ASSY|IMPLANT GROUP|PRIVATE|TOPIC"},
    {"PATIENT", "STUDY|HL7 STRUC DOC|PRIVATE"},
    {"STUDY", "SERIES|PRIVATE|VISIT|RESULTS|STUDY COMPONENT"},
    {"SERIES",
     "IMAGE|RT DOSE|RT STRUCTURE SET|RT PLAN|RT TREAT RECORD|PRESENTATION|WAVEFORM|SR DOCUMENT|"
     "KEY OBJECT DOC|SPECTROSCOPY|RAW DATA|REGISTRATION|FIDUCIAL|ENCAP DOC|VALUE MAP|"
     "STEREOMETRIC|MEASUREMENT|SURFACE|TRACT|ASSESSMENT|PRIVATE|OVERLAY|MODALITY LUT|VOI LUT|"
     "CURVE|STORED PRINT"},
    {"TOPIC",
     "STUDY|SERIES|IMAGE|OVERLAY|MODALITY LUT|VOI LUT|CURVE|STORED PRINT|RT DOSE|RT STRUCTURE SET|"
     "RT PLAN|RT TREAT RECORD|PRESENTATION|WAVEFORM|SR DOCUMENT|KEY OBJECT DOC|PRIVATE"},
    {"IMAGE|RT DOSE|RT STRUCTURE SET|RT PLAN|RT TREAT RECORD|PRESENTATION|WAVEFORM|SR DOCUMENT|"
     "KEY OBJECT DOC|SPECTROSCOPY|RAW DATA|REGISTRATION|FIDUCIAL|HANGING PROTOCOL|ENCAP DOC|"
     "HL7 STRUC DOC|VALUE MAP|STEREOMETRIC|PALETTE|IMPLANT|IMPLANT ASSY|IMPLANT GROUP|"
     "MEASUREMENT|SURFACE|SURFACE SCAN|TRACT|ASSESSMENT",
     "PRIVATE"},
    {"PRIVATE", "*"},
};

constexpr char kDicom[] = "1.2.840.10008.";
// The final dot belongs to the root, so what remains of a UID is a bare ending:
// 1.2.840.10008.5.1.4.1.1.2 leaves "2", which is listed under IMAGE.
constexpr char kStorage[] = "1.2.840.10008.5.1.4.1.1.";

// One record type with the SOP classes that lead to it. A class is the root followed by one of the
// endings, and the ending must match as a whole: "66" gives RAW DATA, but "66.1" gives
// REGISTRATION.
struct SopClasses {
  const char* recordType;
  const char* root;
  const char* endings;
};

constexpr SopClasses kSopClasses[] = {
    {"IMAGE", kStorage,
     "13.1.3|13.1.1|13.1.2|2.1|4.3|4.1|130|6.2|12.1.1|12.2.1|77.1.5.4|7.2|7.3|7.1|7.4|1|2|1.1|"
     "1.1.1|1.3|1.3.1|1.2|1.2.1|4|20|5|77.1.5.2|77.1.5.1|128|481.1|7|6.1|3.1|3|6|77.1.1.1|"
     "77.1.2.1|77.1.4.1|77.1.1|77.1.2|77.1.4|77.1.3|12.1|12.3|12.2"},
    {"RT DOSE", kStorage, "481.2"},
    {"RT STRUCTURE SET", kStorage, "481.3"},
    {"RT PLAN", kStorage, "481.5|481.8"},
    {"RT TREAT RECORD", kStorage, "481.4|481.6|481.7|481.9"},
    {"PRESENTATION", kStorage, "11.1|11.2|11.3|11.4|11.5|11.6|11.7|11.8|11.9|11.10|11.11|11.12|131"},
    {"WAVEFORM", kStorage, "9.1|9.1.1|9.1.2|9.1.3|9.2.1|9.3.1|9.4.1|9.4.2|9.5.1|9.6.1"},
    {"SR DOCUMENT", kStorage,
     "88.11|88.22|88.33|88.34|88.35|88.40|88.50|88.65|88.67|88.68|88.69|88.70|88.71|88.72|88.73|"
     "88.74|88.75|88.76"},
    {"KEY OBJECT DOC", kStorage, "88.59"},
    {"SPECTROSCOPY", kStorage, "4.2"},
    {"RAW DATA", kStorage, "66"},
    {"REGISTRATION", kStorage, "66.1|66.3"},
    {"FIDUCIAL", kStorage, "66.2"},
    {"HANGING PROTOCOL", kDicom, "5.1.4.38.1"},
    {"ENCAP DOC", kStorage, "104.1|104.2|104.3|104.4|104.5"},
    {"VALUE MAP", kStorage, "67"},
    {"STEREOMETRIC", kStorage, "77.1.5.3"},
    {"PALETTE", kDicom, "1.5.1|1.5.2|1.5.3|1.5.4|5.1.4.39.1"},
    {"IMPLANT", kDicom, "5.1.4.43.1"},
    {"IMPLANT ASSY", kDicom, "5.1.4.44.1"},
    {"IMPLANT GROUP", kDicom, "5.1.4.45.1"},
    {"MEASUREMENT", kStorage, "78.1|78.2|78.3|78.4|78.5|78.7|78.8|80.1"},
    {"SURFACE", kStorage, "66.5"},
    {"SURFACE SCAN", kStorage, "68.1|68.2"},
    {"TRACT", kStorage, "66.6"},
    {"ASSESSMENT", kStorage, "90.1"},
    {"MODALITY LUT", kStorage, "10"},
    {"VOI LUT", kStorage, "11"},
    {"OVERLAY", kStorage, "8"},
    {"CURVE", kStorage, "9"},
};

/// By QX_RECORD_TYPE.
constexpr std::string_view kCodedTypes[] = {
    "PATIENT", "STUDY", "SERIES", "IMAGE", "RT DOSE", "RT STRUCTURE SET", "RT PLAN",
    "RT TREAT RECORD", "PRESENTATION", "WAVEFORM", "SR DOCUMENT", "KEY OBJECT DOC", "SPECTROSCOPY",
    "RAW DATA", "REGISTRATION", "FIDUCIAL", "HANGING PROTOCOL", "ENCAP DOC", "HL7 STRUC DOC",
    "VALUE MAP", "STEREOMETRIC", "PALETTE", "IMPLANT", "IMPLANT GROUP", "IMPLANT ASSY",
    "MEASUREMENT", "SURFACE", "SURFACE SCAN", "TRACT", "ASSESSMENT", "PRIVATE",
};
// RecordTypeCode depends on this: a type that is not found yields the size of the table, which has
// to be the code for unknown. Only the count is checked, so the order must be kept in step with
// the enumeration by hand.
static_assert(std::size(kCodedTypes) == QX_RECORD_UNKNOWN);

/// "DIR_REC_" and the type, with '_' for each space.
struct RecordItemName {
  // Filled with zeros, which end the text. The prefix takes 8 characters, so a type of up to 23
  // still leaves room for a final zero; the longest now, such as RT STRUCTURE SET, has 16.
  std::array<char, 32> text{};
};
// Worked out at compile time, one name for each coded type and in the same order, so a type added
// to kCodedTypes gets its name without further work.
constexpr auto kRecordItemNames = [] {
  constexpr std::string_view kPrefix = "DIR_REC_";
  std::array<RecordItemName, std::size(kCodedTypes)> names{};
  for (size_t type = 0; type < names.size(); ++type) {
    // The copy returns the place just behind the prefix, where the type is then written.
    auto at = std::ranges::copy(kPrefix, names[type].text.begin()).out;
    std::ranges::replace_copy(kCodedTypes[type], at, ' ', '_');
  }
  return names;
}();

constexpr Tag kDate{QX_ATT_CONTENT_DATE};
constexpr Tag kTime{QX_ATT_CONTENT_TIME};
constexpr Tag kNumber{QX_ATT_INSTANCE_NUMBER};

/// In the order in which the types are sorted. The last row stands for all others.
constexpr SortOrder kSortOrders[] = {
    {"PATIENT",          {QX_ATT_PATIENT_NAME, QX_ATT_PATIENT_ID}},
    {"STUDY",            {QX_ATT_STUDY_DATE, QX_ATT_STUDY_TIME}},
    {"SERIES",           {QX_ATT_MODALITY, QX_ATT_SERIES_NUMBER}},
    {"IMAGE",            {kNumber}},
    {"OVERLAY",          {QX_ATT_OVERLAY_NUMBER}},
    {"MODALITY LUT",     {QX_ATT_LUT_NUMBER}},
    {"VOI LUT",          {QX_ATT_LUT_NUMBER}},
    {"CURVE",            {QX_ATT_CURVE_NUMBER}},
    {"TOPIC",            {QX_ATT_TOPIC_TITLE}},
    {"VISIT",            {QX_ATT_ADMITTING_DATE}},
    {"RESULTS",          {QX_ATT_INSTANCE_CREATION_DATE}},
    {"INTERPRETATION",   {QX_ATT_INTERPRETATION_TRANSCRIPTION_DATE}},
    {"STUDY COMPONENT",  {QX_ATT_MODALITY}},
    {"STORED PRINT",     {kNumber}},
    {"RT DOSE",          {kNumber}},
    {"RT STRUCTURE SET", {kNumber}},
    {"RT PLAN",          {kNumber}},
    {"RT TREAT RECORD",  {kNumber}},
    {"PRESENTATION",     {QX_ATT_PRESENTATION_CREATION_DATE, QX_ATT_PRESENTATION_CREATION_TIME}},
    {"WAVEFORM",         {kDate, kTime}},
    {"SR DOCUMENT",      {kDate, kTime, kNumber}},
    {"KEY OBJECT DOC",   {kDate, kTime, kNumber}},
    {"SPECTROSCOPY",     {kNumber}},
    {"RAW DATA",         {kNumber}},
    {"REGISTRATION",     {kNumber}},
    {"FIDUCIAL",         {kNumber}},
    {"VALUE MAP",        {kDate, kTime, kNumber}},
    {"ENCAP DOC",        {kDate, kTime, kNumber}},
    {"HL7 STRUC DOC",    {kDate, kTime, kNumber}},
    {"MRDR",             {}},
    {"STEREOMETRIC",     {kNumber}},
    {"MEASUREMENT",      {kDate, kTime}},
    {"SURFACE",          {kDate, kTime}},
    {"SURFACE SCAN",     {kDate, kTime}},
    {"TRACT",            {kDate, kTime}},
    {"IMPLANT",          {QX_ATT_MANUFACTURER, QX_ATT_IMPLANT_NAME, QX_ATT_IMPLANT_PART_NUMBER}},
    {"IMPLANT ASSY",     {QX_ATT_IMPLANT_ASSEMBLY_TEMPLATE_NAME,
                          QX_ATT_IMPLANT_ASSEMBLY_TEMPLATE_ISSUER,
                          QX_ATT_PROCEDURE_TYPE_CODE_SEQUENCE}},
    {"IMPLANT GROUP",    {QX_ATT_IMPLANT_TEMPLATE_GROUP_NAME, QX_ATT_IMPLANT_TEMPLATE_GROUP_ISSUER}},
    {"",                 {}},
};
// clang-format on

bool isAmong(std::string_view text, std::string_view list) {
  // Compares whole alternatives, so IMPLANT is not found in a list that has only IMPLANT ASSY.
  return anyAlternative(list, [&](std::string_view each) { return each == text; });
}

// The two errors tell the cases apart: QX_ERR_RECORD_TYPE if no row names the parent,
// QX_ERR_LOWER_RECORD_TYPE if one does but does not allow the child. IMAGE below STUDY gives the
// second. How a child is compared is left to the caller, because one has an item name and the
// other a type.
QXStatus checkFamily(std::span<const Family> families, std::string_view parent,
                     FunctionRef<bool(std::string_view)> isTheChild) {
  for (const Family& family : families) {
    if (!isAmong(parent, family.parents)) continue;
    const bool isAllowed = anyAlternative(family.children, [&](std::string_view type) {
      // The asterisk accepts a child without comparing it, so below PRIVATE even an unknown type
      // passes. An empty alternative is skipped: the list of MRDR is empty and must allow nothing,
      // not a child with an empty name.
      return type == "*" || (!type.empty() && isTheChild(type));
    });
    return isAllowed ? QX_OK : QX_ERR_LOWER_RECORD_TYPE;
  }
  return QX_ERR_RECORD_TYPE;
}

}  // namespace

// The parent is a type as it stands in a record, perhaps padded at the end, while the child is the
// name of an item definition.
QXStatus DirCheckRecordType(std::string_view parentType, std::string_view childItemName) {
  constexpr std::string_view kPrefix = "DIR_REC_";
  return checkFamily(kFamiliesInMemory, trimRight(parentType), [&](std::string_view type) {
    // A name without the prefix matches no listed type; it can pass only where the parent allows
    // everything.
    if (!childItemName.starts_with(kPrefix)) return false;
    const std::string_view name = childItemName.substr(kPrefix.size());
    // Each space of the type must meet an underscore in the name, so SR DOCUMENT matches
    // DIR_REC_SR_DOCUMENT. Both ends are given, so a difference in length fails too, and IMPLANT
    // does not match DIR_REC_IMPLANT_ASSY.
    return std::equal(
        type.begin(), type.end(), name.begin(), name.end(),
        [](char inType, char inName) { return inName == (inType == ' ' ? '_' : inType); });
  });
}

// Neither text is trimmed here, so a padded type would match no row; callers pass them without
// padding, and an empty parent for the root.
QXStatus CheckChildRecordType(std::string_view parentType, std::string_view childType) {
  return checkFamily(kFamiliesOfHandler, parentType,
                     [&](std::string_view type) { return type == childType; });
}

// Looks in the table first and only then in the definitions of the library. The result is null
// when the UID is unknown there or has no definition for a C-STORE request.
const char* RecordTypeForSopClass(std::string_view uid) {
  for (const auto& [recordType, root, endings] : kSopClasses) {
    // The test of the root must come first, since substr throws if the UID is shorter than the
    // root.
    if (uid.starts_with(root) && isAmong(uid.substr(std::strlen(root)), endings)) return recordType;
  }
  const SopObj* service = QXI_GetSOPEntryByUID(uid);
  if (!service) return nullptr;
  const Result<const MsgTemplate&> definition = QXI_GetMessageTemplate(service->name, C_STORE_RQ);
  if (!definition) return nullptr;
  // A class outside the table is judged by its definition: with a row for pixel data it counts as
  // an image, otherwise as PRIVATE.
  const bool isImage =
      std::any_of(definition->attributes.begin(), definition->attributes.end(),
                  [](const ValTagObj& row) { return row.tag == QX_ATT_PIXEL_DATA; });
  return isImage ? "IMAGE" : "PRIVATE";
}

QX_RECORD_TYPE RecordTypeCode(std::string_view type) {
  // Padding at the end is ignored, so "STUDY " gives the same code as "STUDY", which is 1. If
  // nothing matches, the distance to the end is the code for unknown.
  const auto* found = std::find(std::begin(kCodedTypes), std::end(kCodedTypes), trimRight(type));
  return static_cast<QX_RECORD_TYPE>(found - std::begin(kCodedTypes));
}

// Hands out the table's own copy of the name, which stays valid after the caller's text has gone,
// or null if the name belongs to no coded type.
const char* lastingRecordItemName(std::string_view itemName) {
  for (const RecordItemName& name : kRecordItemNames) {
    if (itemName == name.text.data()) return name.text.data();
  }
  return nullptr;
}

const SortOrder& sortOrderOf(std::string_view type) {
  // The last row is left out of the search, so that its position is what find_if returns when
  // nothing matches: PRIVATE, for example, gets that row and no keys. The caller may compare the
  // addresses of two results to order their types, so this must return the row itself and never a
  // copy. The type has to come trimmed and in capitals, as it is compared exactly.
  return *std::find_if(std::begin(kSortOrders), std::end(kSortOrders) - 1,
                       [&](const SortOrder& order) { return order.type == type; });
}

}  // namespace quexon
