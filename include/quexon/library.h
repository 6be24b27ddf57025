/* Starting and ending the library, its version, and the texts of statuses. */
#ifndef QUEXON_LIBRARY_H
#define QUEXON_LIBRARY_H

#include "quexon/config.h"
#include "quexon/dictionary.h"
#include "quexon/status.h"

#define QX_PRODUCT_NAME "Quexon Toolkit"
#define QX_VERSION "5.6.0"

/* The version text of a ConfigBlock or DictionaryRecord that was made for this library. */
#define QX_VERSION_BANNER QX_PRODUCT_NAME ", Version " QX_VERSION ", Jan 15, 2018"

/* What the application may supply in place of the files. The library calls them at initialization
 * and at each reset, and never frees what they return. */
typedef ConfigBlock*(QX_CALL* ConfigFunction)(void);
typedef const DictionaryRecord*(QX_CALL* DictionaryFunction)(void);

QX_BEGIN_DECLARATIONS

/* No other call of the library may run, on any thread, during the next four. */

/* Names the start-up file, before initialization; NULL forgets the name, and so does the release.
 * Without a name the library tries the environment variable HALVO_INI, then halvo.ini in the
 * working directory, along PATH and in the root. The path may begin with %NAME% or $(NAME). */
QX_API QXStatus QX_CALL QX_Set_HalvoINI(const char* path);

/* Starts the library. Pass NULL for a function to have the files read; `reserved` is not used.
 * QX_ERR_INI_NOT_FOUND: no start-up file. QX_ERR_CONFIG_PARAMETER: a profile is missing or damaged,
 * or names no service. QX_ERR_DICTIONARY_FILE: the dictionary is missing or damaged.
 * QX_ERR_VERSION_MISMATCH: a function's record was made for another version. The log has details.
 * A fault of the services or the dictionary leaves the library initialized, so call
 * QX_Library_Release after any failure before trying again. */
QX_API QXStatus QX_CALL QX_Library_Initialization(ConfigFunction configFunction,
                                                  DictionaryFunction dictionaryFunction,
                                                  void* reserved);

/* Frees everything, so that every ID becomes invalid, and loads the settings and the dictionary
 * again. The library stays initialized whatever the answer. */
QX_API QXStatus QX_CALL QX_Library_Reset(void);

/* Frees everything and ends the library. It may be initialized again. */
QX_API QXStatus QX_CALL QX_Library_Release(void);

/* Copies QX_VERSION as the library was built with it. Needs no initialization. */
QX_API QXStatus QX_CALL QX_Get_Version_String(uint32_t size, char* buffer);

/* The constant text of a status, or "Unknown Error". Needs no initialization. */
QX_API const char* QX_CALL QX_Error_Message(QXStatus status);

QX_END_DECLARATIONS

#endif
