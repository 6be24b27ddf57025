// The binding to ICU, which is loaded at run time. It is not part of the library's state: it lasts
// through reset and release, and takes nothing from the pools.
#pragma once

#include <array>

#include "foundation/lock.h"
#include "message/charset/charset_table.h"
#include "quexon/status.h"

namespace quexon {

struct UConverter;

/// 0 is success, above it lie the errors and below it the warnings.
using UErrorCode = int32_t;

struct IcuFunctions {
  UConverter* (*ucnv_open)(const char* name, UErrorCode*);
  void (*ucnv_close)(UConverter*);
  int32_t (*ucnv_toUChars)(UConverter*, uint16_t* out, int32_t capacity, const char* bytes,
                           int32_t length, UErrorCode*);
  int32_t (*ucnv_fromUChars)(UConverter*, char* out, int32_t capacity, const uint16_t* text,
                             int32_t length, UErrorCode*);
  const char* (*u_errorName)(UErrorCode);
  void (*ucnv_getSubstChars)(const UConverter*, char* out, int8_t* length, UErrorCode*);
};

/// Binds the newest installed version of the library of that name; a failure is logged.
bool QXI_LoadUnicodeLibrary(const char* name = "icuuc");
void QXI_ReleaseUnicodeLibrary();
bool QXI_UnicodeLibraryLoaded();

/// QX_ERR_REQUEST_NOT_MET, logged, while conversion is off.
QXStatus checkUnicodeLibrary();

struct ConverterShelf;

/// The use of a set of converters, which no other thread has meanwhile. While a session lives, ICU
/// is neither loaded nor unloaded, so checkUnicodeLibrary comes after its start.
class IcuSession {
 public:
  IcuSession();

  const IcuFunctions& icu() const;

  /// The converter of a row of kDicomCharsets, opened on first use; null when it does not open.
  UConverter* converterOf(const DicomCharset& charset);

 private:
  ConverterShelf& shelf_;
  Lock lock_;
};

}  // namespace quexon
