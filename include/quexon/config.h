/* The library's settings. A change lasts until the next reset or release. */
#ifndef QUEXON_CONFIG_H
#define QUEXON_CONFIG_H

#include "quexon/config_keys.h"
#include "quexon/status.h"

#define QX_LOG_KIND_COUNT 12

/* All settings in one record. The library builds it from the start-up file and the profiles,
 * unless the application hands one to QX_Library_Initialization. That one is used in place and is
 * not range-checked; it must live until the release. The set calls write into it, and reset and
 * release put the application's own texts and title list back. */
typedef struct ConfigBlock {
  const char* version; /* QX_VERSION_BANNER, or NULL to skip the check. */

  const char* strings[QX_STRING_KEY_COUNT];
  uint32_t owned[QX_STRING_KEY_COUNT]; /* 1 where the text is the library's copy; supply 0. */
  int32_t ints[QX_INT_KEY_COUNT];
  uint32_t logDestinations[QX_LOG_KIND_COUNT]; /* By kind of message; see quexon/log.h. */
  uint32_t bools[QX_BOOL_KEY_COUNT];
  int32_t longs[QX_LONG_KEY_COUNT];

  /* The services: seven arrays with one entry for each. */
  uint32_t serviceCount;
  const char* const* serviceNames;
  const char* const* serviceUids;
  const uint32_t* serviceCommandMasks;
  const uint32_t* serviceNumbers;
  const uint32_t* serviceTypes; /* QX_SERVICE_BASE or QX_SERVICE_META. */
  const uint32_t* includedCounts;
  const uint32_t* const* includedServices; /* The service numbers that a META service stands for. */

  /* The kinds of sequence item. */
  uint32_t itemCount;
  const char* const* itemNames;
  const int32_t* itemNumbers;

  /* The applications profile, ended by NULL: each "[section]", then its keys and values in turn.
   * A syntax of a syntax list (key SYNTAX_n) is there by its value alone. */
  const char* const* applications;

  /* The titles of ACCEPT_LIST_OF_APPLICATION_TITLES, ended by NULL; NULL when there are none. */
  const char* const* acceptedTitles;
} ConfigBlock;

/* clang-format off */
QX_ENUM(QX_KEY_KIND) {
  QX_KEY_STRING  = 0,
  QX_KEY_BOOL    = 1,
  QX_KEY_INT     = 2,
  QX_KEY_LONG    = 3,
  QX_KEY_UNKNOWN = 4
};
/* clang-format on */

QX_BEGIN_DECLARATIONS

/* Read a setting. A key out of range gives QX_ERR_ENUM_VALUE and the value 0. */
QX_API QXStatus QX_CALL QX_Get_Int_Config_Value(QX_INT_KEY key, int32_t* value);
QX_API QXStatus QX_CALL QX_Get_Long_Config_Value(QX_LONG_KEY key, int32_t* value);
QX_API QXStatus QX_CALL QX_Get_Bool_Config_Value(QX_BOOL_KEY key, uint32_t* value);

/* Copies a text. QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER, with nothing copied, when the text and its NUL
 * do not fit. */
QX_API QXStatus QX_CALL QX_Get_String_Config_Value(QX_STRING_KEY key, int32_t size, char* buffer);

/* Change a number. A value that is too small for the key may be refused with QX_ERR_NOT_POSITIVE;
 * others outside the key's range are brought into it or replaced by the default. */
QX_API QXStatus QX_CALL QX_Set_Int_Config_Value(QX_INT_KEY key, int32_t value);
QX_API QXStatus QX_CALL QX_Set_Long_Config_Value(QX_LONG_KEY key, int32_t value);

/* Switches a setting on (any value but 0) or off. */
QX_API QXStatus QX_CALL QX_Set_Bool_Config_Value(QX_BOOL_KEY key, int32_t value);

/* Changes a text, which is copied; "<none>", "none", "na" and "n/a" mean the empty text. A key that
 * takes one of a few words gets its default, and a warning in the log, for any other.
 * QX_ERR_REQUEST_NOT_MET for a DECODER_TAG_FILTER that cannot be parsed (the old one stays) and for
 * such an ACCEPT_LIST_OF_APPLICATION_TITLES (no title is then on the list). */
QX_API QXStatus QX_CALL QX_Set_String_Config_Value(QX_STRING_KEY key, const char* value);

/* Finds a key by its exact name and answers its number, or -1. *value receives the text of a string
 * key, good until the key changes, or the address of any other key's slot; it is NULL while the
 * library is not initialized. */
QX_API int32_t QX_CDECL QXI_GetParameterCode(const char* name, QX_KEY_KIND* kind, void** value);

QX_END_DECLARATIONS

#endif
