/* How much memory the library holds, and giving back what it does not need. */
#ifndef QUEXON_MEMORY_H
#define QUEXON_MEMORY_H

#include "quexon/status.h"

QX_BEGIN_DECLARATIONS

/* Records and small buffers come from pools, which grow by blocks and keep them. This frees the
 * blocks of which nothing is in use, working for about `seconds` at most (0: no limit), and has
 * the heap give free memory back to the system; the next call goes on where this one stopped. Every
 * other living thread keeps a small stock of records for itself, and their blocks stay.
 * QX_ERR_OUT_OF_RANGE for a negative time. */
QX_API QXStatus QX_CALL QX_Cleanup_Memory(int32_t seconds);

/* `total`: the bytes of all pool blocks and large buffers. `inUse`: the same without the blocks of
 * which nothing is in use. When T1_MESSAGE is on, a line per pool is logged too. */
QX_API QXStatus QX_CALL QX_Report_Memory(uint64_t* total, uint64_t* inUse);

/* As QX_Report_Memory; `trueBytes` counts only the records and buffers that are in use. */
QX_API QXStatus QX_CALL QX_Report_Memory_Ex(uint64_t* total, uint64_t* inUse, uint64_t* trueBytes);

/* As QX_Report_Memory_Ex, but each output may be NULL. */
QX_API QXStatus QX_CDECL QXI_Memory_Usage(uint64_t* total, uint64_t* inUse, uint64_t* trueBytes);

QX_END_DECLARATIONS

#endif
