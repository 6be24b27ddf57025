/* Value representations (PS3.5 6.2). */
#ifndef QUEXON_VR_H
#define QUEXON_VR_H

#include "quexon/base.h"

/* A two-letter code that is not listed here is read as UN. */
/* clang-format off */
QX_ENUM(QX_VR_CODE) {
  QX_VR_AE = 0,
  QX_VR_AS = 1,
  QX_VR_CS = 2,
  QX_VR_DA = 3,
  QX_VR_DS = 4,
  QX_VR_DT = 5,
  QX_VR_IS = 6,
  QX_VR_LO = 7,
  QX_VR_LT = 8,
  QX_VR_PN = 9,
  QX_VR_SH = 10,
  QX_VR_ST = 11,
  QX_VR_TM = 12,
  QX_VR_UC = 13,
  QX_VR_UR = 14,
  QX_VR_UT = 15,
  QX_VR_UI = 16,
  QX_VR_SS = 17,
  QX_VR_US = 18,
  QX_VR_AT = 19,
  QX_VR_SL = 20,
  QX_VR_UL = 21,
  QX_VR_FL = 22,
  QX_VR_FD = 23,
  QX_VR_UN = 24,
  QX_VR_OB = 25,
  QX_VR_OW = 26,
  QX_VR_OL = 27,
  QX_VR_OD = 28,
  QX_VR_OF = 29,
  QX_VR_SQ = 30
};
/* clang-format on */

#endif
