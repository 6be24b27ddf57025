/* Transfer syntaxes (PS3.5 10) and their UIDs. */
#ifndef QUEXON_TRANSFER_SYNTAX_H
#define QUEXON_TRANSFER_SYNTAX_H

#include "quexon/status.h"

/* The UID of each syntax is the string key of its name with _SYNTAX added. IMPLICIT_BIG_ENDIAN and
 * the two private syntaxes have none until it is configured; the private syntaxes also take their
 * encoding from the configuration. */
/* clang-format off */
QX_ENUM(QX_TRANSFER_SYNTAX) {
  IMPLICIT_LITTLE_ENDIAN             = 100,
  EXPLICIT_LITTLE_ENDIAN             = 101,
  EXPLICIT_BIG_ENDIAN                = 102,
  IMPLICIT_BIG_ENDIAN                = 103,
  DEFLATED_EXPLICIT_LITTLE_ENDIAN    = 104,
  RLE                                = 105,
  JPEG_BASELINE                      = 106,
  JPEG_EXTENDED_2_4                  = 107,
  JPEG_EXTENDED_3_5                  = 108,
  JPEG_SPEC_NON_HIER_6_8             = 109,
  JPEG_SPEC_NON_HIER_7_9             = 110,
  JPEG_FULL_PROG_NON_HIER_10_12      = 111,
  JPEG_FULL_PROG_NON_HIER_11_13      = 112,
  JPEG_LOSSLESS_NON_HIER_14          = 113,
  JPEG_LOSSLESS_NON_HIER_15          = 114,
  JPEG_EXTENDED_HIER_16_18           = 115,
  JPEG_EXTENDED_HIER_17_19           = 116,
  JPEG_SPEC_HIER_20_22               = 117,
  JPEG_SPEC_HIER_21_23               = 118,
  JPEG_FULL_PROG_HIER_24_26          = 119,
  JPEG_FULL_PROG_HIER_25_27          = 120,
  JPEG_LOSSLESS_HIER_28              = 121,
  JPEG_LOSSLESS_HIER_29              = 122,
  JPEG_LOSSLESS_HIER_14              = 123,
  JPEG_2000_LOSSLESS_ONLY            = 124,
  JPEG_2000                          = 125,
  JPEG_LS_LOSSLESS                   = 126,
  JPEG_LS_LOSSY                      = 127,
  MPEG2_MPML                         = 128,
  PRIVATE_SYNTAX_1                   = 129,
  PRIVATE_SYNTAX_2                   = 130,
  JPEG_2000_MC_LOSSLESS_ONLY         = 131,
  JPEG_2000_MC                       = 132,
  MPEG2_MPHL                         = 133,
  MPEG4_AVC_H264_HP_LEVEL_4_1        = 134,
  MPEG4_AVC_H264_BDC_HP_LEVEL_4_1    = 135,
  MPEG4_AVC_H264_HP_LEVEL_4_2_2D     = 136,
  MPEG4_AVC_H264_HP_LEVEL_4_2_3D     = 137,
  MPEG4_AVC_H264_STEREO_HP_LEVEL_4_2 = 138,
  JPIP_REFERENCED                    = 139,
  JPIP_REFERENCED_DEFLATE            = 140,
  HEVC_H265_MP_LEVEL_5_1             = 141,
  HEVC_H265_M10P_LEVEL_5_1           = 142
};

QX_ENUM(QX_BYTE_ORDER) {
  QX_LITTLE_ENDIAN = 100,
  QX_BIG_ENDIAN    = 101
};
/* clang-format on */

QX_BEGIN_DECLARATIONS

/* Gives the syntax that has this UID. Trailing blanks are cut from the caller's text, so a UID that
 * has some must be writable. QX_ERR_TRANSFER_SYNTAX, with IMPLICIT_LITTLE_ENDIAN in *syntax, when
 * the UID is unknown or empty. */
QX_API QXStatus QX_CALL QX_Get_Enum_From_Transfer_Syntax(const char* uid,
                                                         QX_TRANSFER_SYNTAX* syntax);

/* Copies the UID of a syntax. QX_ERR_TRANSFER_SYNTAX when it has none;
 * QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER, with nothing copied, when the UID and its NUL do not fit. */
QX_API QXStatus QX_CALL QX_Get_Transfer_Syntax_From_Enum(QX_TRANSFER_SYNTAX syntax, char* uid,
                                                         int32_t size);

/* The syntax of a message, of an item that holds pixel data, or of a file, where it is the value of
 * (0002,0010); so it is in an item of a private sequence. Setting it converts no pixel data.
 * QX_ERR_TRANSFER_SYNTAX when there is none; QX_ERR_MESSAGE_ID for any other object. */
QX_API QXStatus QX_CALL QX_Get_Message_Transfer_Syntax(int32_t msgID, QX_TRANSFER_SYNTAX* syntax);
QX_API QXStatus QX_CALL QX_Set_Message_Transfer_Syntax(int32_t msgID, QX_TRANSFER_SYNTAX syntax);

/* Leaves a message or an item with pixel data without a syntax. A file keeps its own. */
QX_API QXStatus QX_CALL QX_Reset_Message_Transfer_Syntax(int32_t msgID);

QX_END_DECLARATIONS

#endif
