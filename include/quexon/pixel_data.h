/* Pixel data frame by frame, and copies of an object in another transfer syntax.
 *
 * In an encapsulated transfer syntax (PS3.5 A.4) the value of Pixel Data is an offset table, the
 * fragments of the frames and a delimiter. The calls here build and take apart that wrapping.
 * Frames pass through the compressor or decompressor of QX_Register_Compression_Callbacks, if the
 * object has one; otherwise they are the compressed bytes themselves. */
#ifndef QUEXON_PIXEL_DATA_H
#define QUEXON_PIXEL_DATA_H

#include "quexon/callbacks.h"
#include "quexon/transfer_syntax.h"
#include "quexon/values.h"

QX_BEGIN_DECLARATIONS

/* Build an encapsulated value: the first call replaces it with the first frame, the second adds a
 * frame, and the third ends it. The offset table is filled when CREATE_OFFSET_TABLE is on. Each
 * piece that `function` or the compressor gives becomes a fragment, except that the first frame of
 * an MPEG-2 or MPEG-4 syntax is one fragment. When `function` fails in the middle of a frame
 * (QX_ERR_CALLBACK_FAILED), the whole value is dropped. QX_ERR_VR_INCOMPATIBLE unless the attribute
 * is OB or OW; QX_ERR_TRANSFER_SYNTAX; QX_ERR_TAG when there is no first frame to go on from;
 * QX_ERR_LENGTH_TOO_LARGE when an offset or a fragment passes 32 bits; the compressor's status. */
QX_API QXStatus QX_CALL QX_Set_Encapsulated_Value_From_Function(int32_t msgID, uint32_t tag,
                                                                void* userInfo,
                                                                SetValueFn function);
QX_API QXStatus QX_CALL QX_Set_Next_Encapsulated_Value_From_Function(int32_t msgID, uint32_t tag,
                                                                     void* userInfo,
                                                                     SetValueFn function);
QX_API QXStatus QX_CALL QX_Close_Encapsulated_Value(int32_t msgID, uint32_t tag);

/* Hand the first or the next frame of an encapsulated value to `function`, in pieces, and then call
 * it once more, without data and with isLast. The answer is QX_END_OF_FRAME while frames follow,
 * QX_OK for the last and QX_END_OF_VALUES after it. Several frames with neither an offset table nor
 * a decompressor cannot be told apart, and come as one.
 *
 * QX_ERR_NO_VALUE also when Rows, Columns, Samples per Pixel or Bits Allocated is missing;
 * QX_END_OF_VALUES also when the data ends inside a fragment; QX_ERR_SHORT_ITEM_HEADER and
 * QX_ERR_EXPECTED_DELIMITER for broken items; QX_ERR_CODEC when the decompressor fails; the status
 * of `function`. After a failure there is no next frame (QX_ERR_NO_PARSE_STATE). */
QX_API QXStatus QX_CALL QX_Get_Encapsulated_Value_To_Function(int32_t msgID, uint32_t tag,
                                                              void* userInfo, ValueOutFn function);
QX_API QXStatus QX_CALL QX_Get_Next_Encapsulated_Value_To_Function(int32_t msgID, uint32_t tag,
                                                                   void* userInfo,
                                                                   ValueOutFn function);

/* Hands over one frame (from 0) of Pixel Data in the same way, in any transfer syntax, and answers
 * QX_OK. Several frames with neither an offset table nor a decompressor are taken to have a
 * fragment each; native frames of 1 bit are taken to begin at a byte. Without an offset table the
 * first call walks the item headers, and a frame is a fragment where there are as many as frames,
 * or else begins with each fragment that begins a compressed stream; no frame is decompressed to
 * reach another unless neither tells. A value held by a callback is asked for from the frame's
 * offset on (GIVE_DATA_AT_OFFSET); one beyond the 32 bits of that offset answers
 * QX_ERR_OUT_OF_RANGE. QX_END_OF_VALUES when there is no such frame; otherwise it fails as the
 * calls above do. */
QX_API QXStatus QX_CALL QX_Get_Frame_To_Function(int32_t msgID, int32_t frame, void* userInfo,
                                                 ValueOutFn function);

/* Hands over the offset table as 32-bit numbers: its length in bytes, then an offset for each
 * frame. A last call has no data. QX_ERR_NO_VALUE when the table is empty or the data is not
 * encapsulated. */
QX_API QXStatus QX_CALL QX_Get_Offset_Table_To_Function(int32_t msgID, void* userInfo,
                                                        ValueOutFn function);

/* Copies a message, item or file, with the items in it, into an object of the given transfer
 * syntax. Pixel data is decompressed by the function registered on the source
 * (QX_ERR_DECOMPRESSOR_NEEDED) and compressed by `compressor` (QX_ERR_COMPRESSOR_NEEDED); within
 * one syntax it is copied as it is. The two functions stay registered on the copy.
 *
 * With the library's codecs the copy gets the Photometric Interpretation that its pixels now have
 * (RGB compressed to lossy JPEG becomes YBR_FULL_422 unless COMPRESSION_RGB_TRANSFORM_FORMAT is
 * "YBR_FULL", to JPEG 2000 YBR_RCT or YBR_ICT; these, a JPEG image in YBR_FULL and one in
 * YBR_FULL_422 that pairs of pixels cannot hold, of an odd number of columns or with a stream that
 * is not 4:2:2, are RGB once decompressed), and a copy made lossy gets Lossy Image Compression
 * "01". Only with UPDATE_GROUP_0028_ON_DUPLICATE on does it also get the other attributes that
 * describe a lossy compression. A lossy copy always needs a new SOP Instance UID from the
 * application.
 *
 * The caller frees the copy, also one that failed half way: look whether *targetID has changed. */
QX_API QXStatus QX_CALL QX_Duplicate_Message(int32_t sourceID, int32_t* targetID,
                                             QX_TRANSFER_SYNTAX syntax, CompressionFn compressor,
                                             CompressionFn decompressor);

QX_END_DECLARATIONS

#endif
