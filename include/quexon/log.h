/* The log: a file, a ring of recent lines in memory, standard output and two callbacks. */
#ifndef QUEXON_LOG_H
#define QUEXON_LOG_H

#include "quexon/status.h"

/* clang-format off */
/* The level of a line. T1 to T9 are the trace levels; any other value is logged as an error. */
enum {
  QX_LOG_T1 = 1, QX_LOG_T2 = 2, QX_LOG_T3 = 4, QX_LOG_T4 = 8, QX_LOG_T5 = 16, QX_LOG_T6 = 32,
  QX_LOG_T7 = 64, QX_LOG_T8 = 128, QX_LOG_T9 = 256,
  QX_LOG_INFO = 512, QX_LOG_WARNING = 1024, QX_LOG_ERROR = 2048
};

/* The levels as the start-up file and the destination calls name them. */
QX_ENUM(QX_LOG_KIND) {
  ERROR_MESSAGE, INFO_MESSAGE, WARNING_MESSAGE, T1_MESSAGE, T2_MESSAGE, T3_MESSAGE, T4_MESSAGE,
  T5_MESSAGE, T6_MESSAGE, T7_MESSAGE, T8_MESSAGE, T9_MESSAGE
};

/* The bits of a set of destinations. OFF beats the others, except that errors cannot be switched
 * off and always go to the file. */
enum { QX_LOG_TO_FILE = 1, QX_LOG_TO_MEMORY = 2, QX_LOG_TO_SCREEN = 4, QX_LOG_OFF = 8 };

/* What the two log functions answer. */
enum {
  QX_LOG_DONE         = 0,
  QX_LOG_FILE_FAILED  = 2,
  QX_LOG_BAD_ARGUMENT = 4,
  QX_LOG_NOT_READY    = 7, /* The library has no configuration yet. */
  QX_LOG_NO_MEMORY    = 8
};
/* clang-format on */

/* One line in its parts. The texts are valid only during the call. */
typedef struct LogRecord {
  uint32_t kind; /* 1 error, 2 warning, 3 info, 5 to 13 for T1 to T9, 14 an unknown level. */
  uint32_t hour, minute, second, hundredths; /* Local time. */
  uint32_t day, month, year;                 /* The month counts from 0, the year from 1900. */
  const char* type;                          /* "E", "W", "I", "T1" ... */
  const char* prefix;
  const char* thread;
  const char* time;
  const char* function; /* Empty when the line names none. */
  const char* message;
} LogRecord;

QX_BEGIN_DECLARATIONS

/* Write a line, as printf would; it is cut at 255 characters and loses those that are not
 * printable ASCII. The second form names a function in the line. */
QX_API int32_t QX_CDECL QXlog(uint16_t level, const char* format, ...) QX_PRINTF(2, 3);
QX_API int32_t QX_CDECL QXlog_Function(const char* function, uint16_t level, const char* format,
                                       ...) QX_PRINTF(3, 4);

/* Begins every line with up to 10 characters of `prefix`; NULL for none. It may be called at any
 * time and outlasts reset and release. */
QX_API void QX_CALL QX_Set_Log_Prefix(const char* prefix);

/* The destinations of one level. QX_ERR_ENUM_VALUE for an unknown kind. */
QX_API QXStatus QX_CALL QX_Get_Log_Destination(QX_LOG_KIND kind, uint32_t* destinations);
QX_API QXStatus QX_CALL QX_Set_Log_Destination(QX_LOG_KIND kind, uint32_t destinations);

/* `kind` is 1 for an error, 2 for a warning, 3 for info and 4 for anything else. */
typedef void(QX_CALL* QXLogLineFn)(uint32_t kind, const char* line);
typedef void(QX_CALL* QXLogRecordFn)(const LogRecord* record);

/* The function sees every line of a level that is not off, on the thread that logs it, so on
 * several at once. NULL removes it. Only while the library is initialized; reset forgets it. */
QX_API void QX_CALL QX_Register_MemoryLog_Function(QXLogLineFn function);
QX_API void QX_CALL QX_Register_Enhanced_MemoryLog_Function(QXLogRecordFn function);

typedef QXStatus(QX_CALL* QXLogEntryFn)(const char* entry, int32_t isFirst, int32_t isLast);

/* Hands the lines of the memory ring to `function`, oldest first, and then drops them unless
 * `empty` is 0. QX_ERR_NOTHING_LOGGED when there are none; QX_ERR_CALLBACK_FAILED, with the ring
 * left as it is, when the function answers anything but QX_OK. */
QX_API QXStatus QX_CALL QX_MemoryLog_To_Function(int32_t empty, QXLogEntryFn function);

QX_END_DECLARATIONS

#endif
