/* The data dictionary: the name, VR and value multiplicity of each attribute (PS3.6). */
#ifndef QUEXON_DICTIONARY_H
#define QUEXON_DICTIONARY_H

#include "quexon/status.h"
#include "quexon/vr.h"

/* As the upper end of a value multiplicity: no limit. */
#define QX_VM_UNLIMITED 255

#define QX_DICTIONARY_CHAINS 850

/* One attribute of a dictionary that the application supplies. */
typedef struct DictEntry {
  const struct DictEntry* next;
  uint32_t tag; /* A private tag has the block byte zero: (gggg,00ee). */
  int32_t vr;   /* A QX_VR_CODE. */
  uint16_t vmLow;
  uint16_t vmHigh;
  const char* name;
  const char* creator; /* NULL for a standard attribute. */
} DictEntry;

/* A dictionary that the application supplies. It must stay unchanged until the release. */
typedef struct DictionaryRecord {
  const char* version; /* QX_VERSION_BANNER, or NULL to skip the check. */
  /* QX_DICTIONARY_CHAINS chains; an entry is in the chain of its tag modulo that number. */
  const DictEntry* const* chains;
} DictionaryRecord;

QX_BEGIN_DECLARATIONS

/* These calls answer QX_ERR_TAG for an attribute that the dictionary lacks, and
 * QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER when the name had to be cut. */

/* Copies the name of a standard attribute. */
QX_API QXStatus QX_CALL QX_Get_Tag_Info(uint32_t tag, char* name, int32_t size);

/* Gives the name, VR and multiplicity of a standard attribute. Tag 0 counts as a NULL parameter. */
QX_API QXStatus QX_CALL QX_Get_Tags_Dict_Info(uint32_t tag, char* name, int32_t size,
                                              QX_VR_CODE* vr, uint16_t* vmLow, uint16_t* vmHigh);

/* The same for a private attribute, named by its creator, group and element byte. */
QX_API QXStatus QX_CALL QX_Get_pTag_Info(const char* creator, uint16_t group, uint8_t element,
                                         char* name, int32_t size);
QX_API QXStatus QX_CALL QX_Get_pTags_Dict_Info(const char* creator, uint16_t group, uint8_t element,
                                               char* name, int32_t size, QX_VR_CODE* vr,
                                               uint16_t* vmLow, uint16_t* vmHigh);

/* Copies the keyword of a standard attribute, made from its name: "Patient's Name" gives
 * "PatientName". A keyword that does not fit is not copied. */
QX_API QXStatus QX_CALL QX_Get_Tag_Keyword(uint32_t tag, char* keyword, int32_t size);

QX_END_DECLARATIONS

#endif
