/* What every other header of the interface is written with. */
#ifndef QUEXON_BASE_H
#define QUEXON_BASE_H

#include <stddef.h>
#include <stdint.h>

/* QX_CALL is the calling convention of the exports and of the application's callbacks; the few
 * that are marked QX_CDECL use the C convention. They differ on 32-bit Windows only. */
#if defined(_WIN32)
#define QX_CALL __stdcall
#define QX_CDECL __cdecl
#define QX_API
#else
#define QX_CALL
#define QX_CDECL
#define QX_API __attribute__((visibility("default")))
#endif

/* Has the compiler check the arguments of a function that takes a printf format. */
#if defined(__MINGW32__)
#define QX_PRINTF(formatAt, firstAt) __attribute__((format(gnu_printf, formatAt, firstAt)))
#elif defined(__GNUC__)
#define QX_PRINTF(formatAt, firstAt) __attribute__((format(printf, formatAt, firstAt)))
#else
#define QX_PRINTF(formatAt, firstAt)
#endif

/* QX_ENUM declares an enumeration whose type is 32 bits wide in both languages. */
/* clang-format off */
#ifdef __cplusplus
#define QX_BEGIN_DECLARATIONS extern "C" {
#define QX_END_DECLARATIONS }
#define QX_ENUM(name) enum name : int32_t
#else
#define QX_BEGIN_DECLARATIONS
#define QX_END_DECLARATIONS
#define QX_ENUM(name) typedef int32_t name; enum name##_values
#endif
/* clang-format on */

#endif
