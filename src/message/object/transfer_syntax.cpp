#include "message/object/transfer_syntax.h"

#include "foundation/config/config.h"
#include "foundation/copy_out.h"
#include "foundation/exported.h"
#include "foundation/text.h"

namespace quexon {
namespace {

struct SyntaxRow {
  QX_TRANSFER_SYNTAX syntax;
  const char* name;
  QX_STRING_KEY uidKey;
  SyntaxTraits traits;
  const char* displayName;
};

constexpr SyntaxTraits kImplicitLittle{};
constexpr SyntaxTraits kImplicitBig{.order = ByteOrder::Big};
constexpr SyntaxTraits kExplicitLittle{.explicitVr = true};
constexpr SyntaxTraits kExplicitBig{.explicitVr = true, .order = ByteOrder::Big};
constexpr SyntaxTraits kDeflated{.explicitVr = true, .deflated = true};
constexpr SyntaxTraits kEncapsulated{.explicitVr = true, .encapsulated = true};
constexpr SyntaxTraits kConfigured{};

#define SYNTAX(name) name, #name, name##_SYNTAX

// clang-format off
/// In the order of their numbers.
constexpr SyntaxRow kSyntaxes[] = {
    {SYNTAX(IMPLICIT_LITTLE_ENDIAN), kImplicitLittle, "Implicit Little Endian"},
    {SYNTAX(EXPLICIT_LITTLE_ENDIAN), kExplicitLittle, "Explicit Little Endian"},
    {SYNTAX(EXPLICIT_BIG_ENDIAN), kExplicitBig, "Explicit Big Endian"},
    {SYNTAX(IMPLICIT_BIG_ENDIAN), kImplicitBig, "Implicit Big Endian"},
    {SYNTAX(DEFLATED_EXPLICIT_LITTLE_ENDIAN), kDeflated, "Deflated Explicit Little Endian"},
    {SYNTAX(RLE), kEncapsulated, "RLE"},
    {SYNTAX(JPEG_BASELINE), kEncapsulated, "JPEG Baseline"},
    {SYNTAX(JPEG_EXTENDED_2_4), kEncapsulated, "JPEG Extended 2 4"},
    {SYNTAX(JPEG_EXTENDED_3_5), kEncapsulated, "JPEG Extended 3 5"},
    {SYNTAX(JPEG_SPEC_NON_HIER_6_8), kEncapsulated, "JPEG Spec Non Hier 6 8"},
    {SYNTAX(JPEG_SPEC_NON_HIER_7_9), kEncapsulated, "JPEG Spec Non Hier 7 9"},
    {SYNTAX(JPEG_FULL_PROG_NON_HIER_10_12), kEncapsulated, "JPEG Full Progression Non Hier 10 12"},
    {SYNTAX(JPEG_FULL_PROG_NON_HIER_11_13), kEncapsulated, "JPEG Full Progression Non Hier 11 13"},
    {SYNTAX(JPEG_LOSSLESS_NON_HIER_14), kEncapsulated, "JPEG Lossless Non Hier 14"},
    {SYNTAX(JPEG_LOSSLESS_NON_HIER_15), kEncapsulated, "JPEG Lossless Non Hier 15"},
    {SYNTAX(JPEG_EXTENDED_HIER_16_18), kEncapsulated, "JPEG Extended Hier 16 18"},
    {SYNTAX(JPEG_EXTENDED_HIER_17_19), kEncapsulated, "JPEG Extended Hier 17 19"},
    {SYNTAX(JPEG_SPEC_HIER_20_22), kEncapsulated, "JPEG Spec Hier 20 22"},
    {SYNTAX(JPEG_SPEC_HIER_21_23), kEncapsulated, "JPEG Spec Hier 21 23"},
    {SYNTAX(JPEG_FULL_PROG_HIER_24_26), kEncapsulated, "JPEG Full Progression Hier 24 26"},
    {SYNTAX(JPEG_FULL_PROG_HIER_25_27), kEncapsulated, "JPEG Full Progression Hier 25 27"},
    {SYNTAX(JPEG_LOSSLESS_HIER_28), kEncapsulated, "JPEG Lossless Hier 28"},
    {SYNTAX(JPEG_LOSSLESS_HIER_29), kEncapsulated, "JPEG Lossless Hier 29"},
    {SYNTAX(JPEG_LOSSLESS_HIER_14), kEncapsulated, "JPEG Lossless Hier 14"},
    {SYNTAX(JPEG_2000_LOSSLESS_ONLY), kEncapsulated, "JPEG 2000 Lossless Only"},
    {SYNTAX(JPEG_2000), kEncapsulated, "JPEG 2000"},
    {SYNTAX(JPEG_LS_LOSSLESS), kEncapsulated, "JPEG-LS Lossless"},
    {SYNTAX(JPEG_LS_LOSSY), kEncapsulated, "JPEG-LS Lossy (Near-Lossless)"},
    {SYNTAX(MPEG2_MPML), kEncapsulated, "MPEG2 Main Profile @ Main Level"},
    {SYNTAX(PRIVATE_SYNTAX_1), kConfigured, "User Defined Private Syntax 1"},
    {SYNTAX(PRIVATE_SYNTAX_2), kConfigured, "User Defined Private Syntax 2"},
    {SYNTAX(JPEG_2000_MC_LOSSLESS_ONLY), kEncapsulated,
     "JPEG 2000 Part 2 Multi-compoent Lossless Only"},
    {SYNTAX(JPEG_2000_MC), kEncapsulated, "JPEG 2000 Part 2 Multi-compoent"},
    {SYNTAX(MPEG2_MPHL), kEncapsulated, "MPEG2 Main Profile @ High Level"},
    {SYNTAX(MPEG4_AVC_H264_HP_LEVEL_4_1), kEncapsulated,
     "MPEG-4 AVC/H.264 High Profile / Level 4.1"},
    {SYNTAX(MPEG4_AVC_H264_BDC_HP_LEVEL_4_1), kEncapsulated,
     "MPEG-4 AVC/H.264 BD-compatible High Profile / Level 4.1"},
    {SYNTAX(MPEG4_AVC_H264_HP_LEVEL_4_2_2D), kEncapsulated,
     "MPEG-4 AVC/H.264 High Profile / Level 4.2 For 2D Video"},
    {SYNTAX(MPEG4_AVC_H264_HP_LEVEL_4_2_3D), kEncapsulated,
     "MPEG-4 AVC/H.264 High Profile / Level 4.2 For 3D Video"},
    {SYNTAX(MPEG4_AVC_H264_STEREO_HP_LEVEL_4_2), kEncapsulated,
     "MPEG-4 AVC/H.264 Stereo High Profile / Level 4.2"},
    {SYNTAX(JPIP_REFERENCED), kEncapsulated, "JPIP Referenced"},
    {SYNTAX(JPIP_REFERENCED_DEFLATE), kEncapsulated, "JPIP Referenced Deflate"},
    {SYNTAX(HEVC_H265_MP_LEVEL_5_1), kEncapsulated, "HEVC/H.265 Main Profile / Level 5.1"},
    {SYNTAX(HEVC_H265_M10P_LEVEL_5_1), kEncapsulated, "HEVC/H.265 Main 10 Profile / Level 5.1"},
};

/// When two keys hold one UID, it means the syntax that comes first here.
constexpr QX_TRANSFER_SYNTAX kUidPrecedence[std::size(kSyntaxes)] = {
    DEFLATED_EXPLICIT_LITTLE_ENDIAN, EXPLICIT_BIG_ENDIAN, EXPLICIT_LITTLE_ENDIAN,
    HEVC_H265_M10P_LEVEL_5_1, HEVC_H265_MP_LEVEL_5_1, IMPLICIT_BIG_ENDIAN, IMPLICIT_LITTLE_ENDIAN,
    JPEG_BASELINE, JPEG_EXTENDED_2_4, JPEG_EXTENDED_3_5, JPEG_SPEC_NON_HIER_6_8,
    JPEG_SPEC_NON_HIER_7_9, JPEG_FULL_PROG_NON_HIER_10_12, JPEG_FULL_PROG_NON_HIER_11_13,
    JPEG_LOSSLESS_NON_HIER_14, JPEG_LOSSLESS_NON_HIER_15, JPEG_EXTENDED_HIER_16_18,
    JPEG_EXTENDED_HIER_17_19, JPEG_SPEC_HIER_20_22, JPEG_SPEC_HIER_21_23, JPEG_FULL_PROG_HIER_24_26,
    JPEG_FULL_PROG_HIER_25_27, JPEG_LOSSLESS_HIER_28, JPEG_LOSSLESS_HIER_29, JPEG_LOSSLESS_HIER_14,
    JPEG_2000_LOSSLESS_ONLY, JPEG_2000, JPEG_2000_MC_LOSSLESS_ONLY, JPEG_2000_MC, JPEG_LS_LOSSLESS,
    JPEG_LS_LOSSY, JPIP_REFERENCED, JPIP_REFERENCED_DEFLATE, MPEG2_MPML, MPEG2_MPHL,
    MPEG4_AVC_H264_HP_LEVEL_4_1, MPEG4_AVC_H264_BDC_HP_LEVEL_4_1, MPEG4_AVC_H264_HP_LEVEL_4_2_2D,
    MPEG4_AVC_H264_HP_LEVEL_4_2_3D, MPEG4_AVC_H264_STEREO_HP_LEVEL_4_2, PRIVATE_SYNTAX_1,
    PRIVATE_SYNTAX_2, RLE,
};
// clang-format on

#undef SYNTAX

constexpr const SyntaxRow& rowOf(QX_TRANSFER_SYNTAX syntax) {
  return kSyntaxes[syntax - IMPLICIT_LITTLE_ENDIAN];
}
static_assert(std::all_of(std::begin(kUidPrecedence), std::end(kUidPrecedence),
                          [](QX_TRANSFER_SYNTAX syntax) {
                            return rowOf(syntax).syntax == syntax;
                          }));

SyntaxTraits configuredTraits(QX_BOOL_KEY explicitVr, QX_BOOL_KEY littleEndian,
                              QX_BOOL_KEY encapsulated) {
  return {.explicitVr = configBool(explicitVr),
          .order = configBool(littleEndian) ? ByteOrder::Little : ByteOrder::Big,
          .encapsulated = configBool(encapsulated)};
}

/// Writes only when there is a blank to cut: the text is often a literal.
void cutTrailingBlanks(const char* text) {
  const std::string_view whole = text;
  size_t length = whole.size();
  while (length > 1 && whole[length - 1] == ' ') const_cast<char*>(text)[--length] = '\0';
}

}  // namespace

SyntaxTraits syntaxTraits(QX_TRANSFER_SYNTAX syntax) {
  if (syntax == PRIVATE_SYNTAX_1) {
    return configuredTraits(PRIVATE_SYNTAX_1_EXPLICIT_VR, PRIVATE_SYNTAX_1_LITTLE_ENDIAN,
                            PRIVATE_SYNTAX_1_ENCAPSULATED);
  }
  if (syntax == PRIVATE_SYNTAX_2) {
    return configuredTraits(PRIVATE_SYNTAX_2_EXPLICIT_VR, PRIVATE_SYNTAX_2_LITTLE_ENDIAN,
                            PRIVATE_SYNTAX_2_ENCAPSULATED);
  }
  return isTransferSyntax(syntax) ? rowOf(syntax).traits : SyntaxTraits{};
}

std::string syntaxUid(QX_TRANSFER_SYNTAX syntax) {
  return isTransferSyntax(syntax) ? configString(rowOf(syntax).uidKey) : std::string();
}

const char* QXI_GetNameForSyntax(QX_TRANSFER_SYNTAX syntax) {
  return isTransferSyntax(syntax) ? rowOf(syntax).displayName : "";
}

std::optional<QX_TRANSFER_SYNTAX> QXI_ConvertSyntaxToEnum(std::string_view uid) {
  uid = trimRight(uid);
  if (uid.empty()) return std::nullopt;
  const ConfigTexts texts;
  for (const QX_TRANSFER_SYNTAX syntax : kUidPrecedence) {
    if (equalsIgnoringCase(uid, texts[rowOf(syntax).uidKey])) return syntax;
  }
  return std::nullopt;
}

std::optional<QX_TRANSFER_SYNTAX> QXI_GetSyntaxEnumFromName(std::string_view name) {
  for (const SyntaxRow& row : kSyntaxes) {
    if (equalsIgnoringCase(name, row.name)) return row.syntax;
  }
  return std::nullopt;
}

}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_Get_Enum_From_Transfer_Syntax(const char* uid, QX_TRANSFER_SYNTAX* syntax) {
  return exported([&] {
    if (!uid || !syntax) return QX_ERR_NULL_PARAMETER;
    cutTrailingBlanks(uid);
    const auto found = QXI_ConvertSyntaxToEnum(uid);
    *syntax = found.value_or(IMPLICIT_LITTLE_ENDIAN);
    return found ? QX_OK : QX_ERR_TRANSFER_SYNTAX;
  });
}

QXStatus QX_CALL QX_Get_Transfer_Syntax_From_Enum(QX_TRANSFER_SYNTAX syntax, char* uid,
                                                  int32_t size) {
  return exported([&] {
    if (!uid) return QX_ERR_NULL_PARAMETER;
    const std::string text = syntaxUid(syntax);
    return text.empty() ? QX_ERR_TRANSFER_SYNTAX : copyWhole(text, uid, size);
  });
}
