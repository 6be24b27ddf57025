// The name, section and default of every key.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "quexon/config.h"

namespace quexon {

/// In the order of kSectionNames.
enum class Section : uint8_t { Startup, Assoc, Dimse, Dul, Message, Transport, Media, None };

inline constexpr const char* kSectionNames[] = {"Quexon3",    "ASSOC_PARMS",   "DIMSE_PARMS",
                                                "DUL_PARMS",  "MESSAGE_PARMS", "TRANSPORT_PARMS",
                                                "MEDIA_PARMS"};

/// The keys of the log destinations, by their place in ConfigBlock::logDestinations.
inline constexpr const char* kLogKindNames[QX_LOG_KIND_COUNT] = {
    "ERROR_MESSAGE", "INFO_MESSAGE", "WARNING_MESSAGE", "T1_MESSAGE", "T2_MESSAGE", "T3_MESSAGE",
    "T4_MESSAGE",    "T5_MESSAGE",   "T6_MESSAGE",      "T7_MESSAGE", "T8_MESSAGE", "T9_MESSAGE"};

template <class Key, class Value>
struct ConfigKeyRow {
  Key key;
  const char* name;
  Section section;
  Value initial;
  bool hidden = false;  ///< Left out of the settings dump.
};

using StringKeyRow = ConfigKeyRow<QX_STRING_KEY, const char*>;

#define KEY(key) key, #key

// clang-format off
inline constexpr StringKeyRow kStringKeys[] = {
    {KEY(ACCEPT_LIST_OF_APPLICATION_TITLES),         Section::Assoc,     ""},
    {KEY(CAPTURE_FILE),                              Section::Transport, "./halvo.cap"},
    {KEY(COMPRESSION_RGB_TRANSFORM_FORMAT),          Section::Message,   "YBR_FULL_422"},
    {KEY(DECODER_TAG_FILTER),                        Section::Message,   ""},
    {KEY(DEFLATED_EXPLICIT_LITTLE_ENDIAN_SYNTAX),    Section::Assoc,     "1.2.840.10008.1.2.1.99"},
    {KEY(DICTIONARY_ACCESS),                         Section::Message,   "MEM"},
    {KEY(DICTIONARY_FILE),                           Section::Message,   "../qx3msg/quexn3.dct"},
    {KEY(EXPLICIT_BIG_ENDIAN_SYNTAX),                Section::Assoc,     "1.2.840.10008.1.2.2"},
    {KEY(EXPLICIT_LITTLE_ENDIAN_SYNTAX),             Section::Assoc,     "1.2.840.10008.1.2.1"},
    {KEY(HEVC_H265_M10P_LEVEL_5_1_SYNTAX),           Section::Assoc,     "1.2.840.10008.1.2.4.108"},
    {KEY(HEVC_H265_MP_LEVEL_5_1_SYNTAX),             Section::Assoc,     "1.2.840.10008.1.2.4.107"},
    {KEY(IMPLEMENTATION_CLASS_UID),                  Section::Assoc,     ""},
    {KEY(IMPLEMENTATION_VERSION),                    Section::Assoc,     ""},
    {KEY(IMPLICIT_BIG_ENDIAN_SYNTAX),                Section::Assoc,     ""},
    {KEY(IMPLICIT_LITTLE_ENDIAN_SYNTAX),             Section::Assoc,     "1.2.840.10008.1.2"},
    {KEY(INITIATOR_NAME),                            Section::Dimse,     ""},
    {KEY(IP_TYPE),                                   Section::Transport, "AVAILABLE"},
    {KEY(JPEG_2000_LOSSLESS_ONLY_SYNTAX),            Section::Assoc,     "1.2.840.10008.1.2.4.90"},
    {KEY(JPEG_2000_MC_LOSSLESS_ONLY_SYNTAX),         Section::Assoc,     "1.2.840.10008.1.2.4.92"},
    {KEY(JPEG_2000_MC_SYNTAX),                       Section::Assoc,     "1.2.840.10008.1.2.4.93"},
    {KEY(JPEG_2000_SYNTAX),                          Section::Assoc,     "1.2.840.10008.1.2.4.91"},
    {KEY(JPEG_BASELINE_SYNTAX),                      Section::Assoc,     "1.2.840.10008.1.2.4.50"},
    {KEY(JPEG_EXTENDED_2_4_SYNTAX),                  Section::Assoc,     "1.2.840.10008.1.2.4.51"},
    {KEY(JPEG_EXTENDED_3_5_SYNTAX),                  Section::Assoc,     "1.2.840.10008.1.2.4.52"},
    {KEY(JPEG_EXTENDED_HIER_16_18_SYNTAX),           Section::Assoc,     "1.2.840.10008.1.2.4.59"},
    {KEY(JPEG_EXTENDED_HIER_17_19_SYNTAX),           Section::Assoc,     "1.2.840.10008.1.2.4.60"},
    {KEY(JPEG_FULL_PROG_HIER_24_26_SYNTAX),          Section::Assoc,     "1.2.840.10008.1.2.4.63"},
    {KEY(JPEG_FULL_PROG_HIER_25_27_SYNTAX),          Section::Assoc,     "1.2.840.10008.1.2.4.64"},
    {KEY(JPEG_FULL_PROG_NON_HIER_10_12_SYNTAX),      Section::Assoc,     "1.2.840.10008.1.2.4.55"},
    {KEY(JPEG_FULL_PROG_NON_HIER_11_13_SYNTAX),      Section::Assoc,     "1.2.840.10008.1.2.4.56"},
    {KEY(JPEG_LOSSLESS_HIER_14_SYNTAX),              Section::Assoc,     "1.2.840.10008.1.2.4.70"},
    {KEY(JPEG_LOSSLESS_HIER_28_SYNTAX),              Section::Assoc,     "1.2.840.10008.1.2.4.65"},
    {KEY(JPEG_LOSSLESS_HIER_29_SYNTAX),              Section::Assoc,     "1.2.840.10008.1.2.4.66"},
    {KEY(JPEG_LOSSLESS_NON_HIER_14_SYNTAX),          Section::Assoc,     "1.2.840.10008.1.2.4.57"},
    {KEY(JPEG_LOSSLESS_NON_HIER_15_SYNTAX),          Section::Assoc,     "1.2.840.10008.1.2.4.58"},
    {KEY(JPEG_LS_LOSSLESS_SYNTAX),                   Section::Assoc,     "1.2.840.10008.1.2.4.80"},
    {KEY(JPEG_LS_LOSSY_SYNTAX),                      Section::Assoc,     "1.2.840.10008.1.2.4.81"},
    {KEY(JPEG_SPEC_HIER_20_22_SYNTAX),               Section::Assoc,     "1.2.840.10008.1.2.4.61"},
    {KEY(JPEG_SPEC_HIER_21_23_SYNTAX),               Section::Assoc,     "1.2.840.10008.1.2.4.62"},
    {KEY(JPEG_SPEC_NON_HIER_6_8_SYNTAX),             Section::Assoc,     "1.2.840.10008.1.2.4.53"},
    {KEY(JPEG_SPEC_NON_HIER_7_9_SYNTAX),             Section::Assoc,     "1.2.840.10008.1.2.4.54"},
    {KEY(JPIP_REFERENCED_DEFLATE_SYNTAX),            Section::Assoc,     "1.2.840.10008.1.2.4.95"},
    {KEY(JPIP_REFERENCED_SYNTAX),                    Section::Assoc,     "1.2.840.10008.1.2.4.94"},
    {KEY(LARGE_DATA_STORE),                          Section::Message,   "MEM"},
    {KEY(LOCAL_APPL_CONTEXT_NAME),                   Section::Assoc,     "1.2.840.10008.3.1.1.1"},
    {KEY(LOG_FILE),                                  Section::Startup,   "halvo.log"},
    {KEY(MPEG2_MPHL_SYNTAX),                         Section::Assoc,     "1.2.840.10008.1.2.4.101"},
    {KEY(MPEG2_MPML_SYNTAX),                         Section::Assoc,     "1.2.840.10008.1.2.4.100"},
    {KEY(MPEG4_AVC_H264_BDC_HP_LEVEL_4_1_SYNTAX),    Section::Assoc,     "1.2.840.10008.1.2.4.103"},
    {KEY(MPEG4_AVC_H264_HP_LEVEL_4_1_SYNTAX),        Section::Assoc,     "1.2.840.10008.1.2.4.102"},
    {KEY(MPEG4_AVC_H264_HP_LEVEL_4_2_2D_SYNTAX),     Section::Assoc,     "1.2.840.10008.1.2.4.104"},
    {KEY(MPEG4_AVC_H264_HP_LEVEL_4_2_3D_SYNTAX),     Section::Assoc,     "1.2.840.10008.1.2.4.105"},
    {KEY(MPEG4_AVC_H264_STEREO_HP_LEVEL_4_2_SYNTAX), Section::Assoc,     "1.2.840.10008.1.2.4.106"},
    {KEY(MSG_INFO_FILE),                             Section::Message,   "../qx3msg/quexn3.msg"},
    {KEY(NULL_TYPE3_VALIDATION),                     Section::Message,   "ERR"},
    {KEY(PEGASUS_OPCODE_PATH),                       Section::Message,   ""},
    {KEY(PRIVATE_SYNTAX_1_SYNTAX),                   Section::Assoc,     ""},
    {KEY(PRIVATE_SYNTAX_2_SYNTAX),                   Section::Assoc,     ""},
    {KEY(RECEIVER_NAME),                             Section::Dimse,     ""},
    {KEY(RLE_SYNTAX),                                Section::Assoc,     "1.2.840.10008.1.2.5"},
    {KEY(TEMP_FILE_DIRECTORY),                       Section::Message,   "."},
    {KEY(UNKNOWN_VR_CODE),                           Section::Message,   "UN"},
};

/// The paths of the profiles have no default, and only the start-up file gives them.
inline constexpr StringKeyRow kProfilePathKeys[] = {
    {KEY(QUEXON_3_PROFILE),      Section::Startup,   nullptr},
    {KEY(QUEXON_3_SERVICES),     Section::Startup,   nullptr},
    {KEY(QUEXON_3_APPLICATIONS), Section::Startup,   nullptr},
};

inline constexpr ConfigKeyRow<QX_INT_KEY, int32_t> kIntKeys[QX_INT_KEY_COUNT] = {
    {KEY(ARTIM_TIMEOUT),                 Section::Dul,       30},
    {KEY(ASSOC_REPLY_TIMEOUT),           Section::Dul,       15},
    {KEY(COMPRESSION_CHROM_FACTOR),      Section::Message,   32},
    {KEY(COMPRESSION_J2K_LOSSY_QUALITY), Section::Message,   1},
    {KEY(COMPRESSION_J2K_LOSSY_RATIO),   Section::Message,   10},
    {KEY(COMPRESSION_LUM_FACTOR),        Section::Message,   32},
    {KEY(CONNECT_TIMEOUT),               Section::Dul,       15},
    {KEY(DEFLATE_COMPRESSION_LEVEL),     Section::Message,   -1},
    {KEY(DESIRED_LAST_PDU_SIZE),         Section::Message,   8},
    {KEY(FLATE_GROW_OUTPUT_BUF_SIZE),    Section::Message,   1024},
    {KEY(IGNORE_JPEG_BAD_SUFFIX),        Section::Message,   -1},
    {KEY(INACTIVITY_TIMEOUT),            Section::Dul,       15},
    {KEY(LARGE_DATA_SIZE),               Section::Message,   200},
    {KEY(LIST_SQ_DEPTH_LIMIT),           Section::Message,   0},
    {KEY(LIST_VALUE_LIMIT),              Section::Message,   0},
    {KEY(LOG_FILE_LINE_LENGTH),          Section::Startup,   78},
    {KEY(LOG_FILE_SIZE),                 Section::Startup,   1000},
    {KEY(LOG_MEMORY_SIZE),               Section::Startup,   1},
    {KEY(MAX_PENDING_CONNECTIONS),       Section::Transport, 5},
    {KEY(NUM_HISTORICAL_LOG_FILES),      Section::Startup,   1},
    {KEY(NUMBER_OF_CAP_FILES),           Section::Transport, 1},
    {KEY(OBOW_BUFFER_SIZE),              Section::Message,   4096},
    {KEY(RELEASE_TIMEOUT),               Section::Dul,       15},
    {KEY(TCPIP_KEEP_ALIVE_TIME),         Section::Transport, 7200},
    {KEY(TCPIP_KEEP_ALIVE_INTERVAL),     Section::Transport, 1},
    {KEY(TCPIP_LISTEN_PORT),             Section::Transport, 104},
    {KEY(TCPIP_RECEIVE_BUFFER_SIZE),     Section::Transport, 131400},
    {KEY(TCPIP_SEND_BUFFER_SIZE),        Section::Transport, 131400},
    {KEY(WORK_BUFFER_SIZE),              Section::Message,   28672},
    {KEY(WRITE_TIMEOUT),                 Section::Dul,       15},
};

inline constexpr ConfigKeyRow<QX_LONG_KEY, int32_t> kLongKeys[QX_LONG_KEY_COUNT] = {
    {KEY(CALLBACK_MIN_DATA_SIZE), Section::Message,   1},
    {KEY(CAPTURE_FILE_SIZE),      Section::Transport, 0},
    {KEY(PDU_MAXIMUM_LENGTH),     Section::Assoc,     64234},
    {KEY(PIXEL_BUFFER_SIZE),      Section::Message,   131072},
};

inline constexpr bool kHidden = true;

inline constexpr ConfigKeyRow<QX_BOOL_KEY, bool> kBoolKeys[QX_BOOL_KEY_COUNT] = {
    {KEY(ACCEPT_ANY_APPLICATION_TITLE),            Section::Assoc,     false},
    {KEY(ACCEPT_ANY_CONTEXT_NAME),                 Section::Assoc,     false},
    {KEY(ACCEPT_ANY_HOSTNAME),                     Section::Assoc,     false},
    {KEY(ACCEPT_ANY_PRESENTATION_CONTEXT),         Section::Assoc,     false},
    {KEY(ACCEPT_ANY_PROTOCOL_VERSION),             Section::Assoc,     false, kHidden},
    {KEY(ACCEPT_DIFFERENT_IC_UID),                 Section::Assoc,     true},
    {KEY(ACCEPT_DIFFERENT_VERSION),                Section::Assoc,     true},
    {KEY(ACCEPT_MULTIPLE_PRES_CONTEXTS),           Section::Assoc,     true},
    {KEY(ACCEPT_RELATED_GENERAL_SERVICES),         Section::Assoc,     false},
    {KEY(ACCEPT_STORAGE_SERVICE_CONTEXTS),         Section::Assoc,     false},
    {KEY(ALLOW_COMMA_IN_DS_FL_FD_STRINGS),         Section::Message,   false},
    {KEY(ALLOW_EMPTY_PDV_LENGTH),                  Section::Assoc,     true},
    {KEY(ALLOW_INVALID_LENGTH_FOR_VR),             Section::Message,   false, kHidden},
    {KEY(ALLOW_INVALID_PRIVATE_ATTRIBUTES),        Section::Message,   false},
    {KEY(ALLOW_INVALID_PRIVATE_CREATOR_CODES),     Section::Message,   false},
    {KEY(ALLOW_LIBRARY_EXCEPTION_HANDLER),         Section::Startup,   false},
    {KEY(ALLOW_OUT_OF_ORDER_TAGS),                 Section::Message,   false, kHidden},
    {KEY(ATT_00081190_USE_UT_VR),                  Section::Message,   false},
    {KEY(ATT_00287FE0_USE_UT_VR),                  Section::Message,   false},
    {KEY(ATT_0040E010_USE_UT_VR),                  Section::Message,   false},
    {KEY(ATT_0074100A_USE_ST_VR),                  Section::Message,   false},
    {KEY(AUTO_ECHO_SUPPORT),                       Section::Assoc,     true},
    {KEY(BLANK_FILL_LOG_FILE),                     Section::Startup,   true},
    {KEY(CALCULATE_DEFINED_LENGTH_FOR_CB),         Section::Message,   false},
    {KEY(COMBINE_DATA_WITH_HEADER),                Section::Transport, false, kHidden},
    {KEY(COMPRESSION_ALLOW_FRAGS),                 Section::Message,   true},
    {KEY(COMPRESSION_J2K_LOSSY_USE_QUALITY),       Section::Message,   true},
    {KEY(COMPRESSION_J2K_SIGNED_TOLERANCE),        Section::Message,   false, kHidden},
    {KEY(COMPRESSION_USE_HEADER_QUERY),            Section::Message,   false},
    {KEY(COMPRESSION_WHEN_J2K_USE_LOSSY),          Section::Message,   false},
    {KEY(CREATE_OFFSET_TABLE),                     Section::Message,   true},
    {KEY(DEFLATE_ALLOW_FLUSH),                     Section::Message,   true},
    {KEY(DICOMDIR_STREAM_STORAGE),                 Section::Media,     false},
    {KEY(DUPLICATE_ENCAPSULATED_ICON),             Section::Message,   false},
    {KEY(VORMI_OPEN_FILE),                         Section::Message,   false, kHidden},
    {KEY(ELIMINATE_ITEM_REFERENCES),               Section::Message,   false},
    {KEY(EMPTY_PRIVATE_CREATOR_CODES),             Section::Message,   true},
    {KEY(EXPLICIT_VR_TO_UN_FOR_LENGTH_GT_64K),     Section::Message,   false},
    {KEY(EXPORT_EMPTY_PRIVATE_CREATOR_CODES),      Section::Message,   true},
    {KEY(EXPORT_GROUP_LENGTHS_TO_MEDIA),           Section::Media,     true},
    {KEY(EXPORT_GROUP_LENGTHS_TO_NETWORK),         Section::Message,   true},
    {KEY(EXPORT_PRIVATE_ATTRIBUTES_TO_MEDIA),      Section::Media,     true},
    {KEY(EXPORT_PRIVATE_ATTRIBUTES_TO_NETWORK),    Section::Message,   true},
    {KEY(EXPORT_UN_VR_TO_MEDIA),                   Section::Media,     true},
    {KEY(EXPORT_UN_VR_TO_NETWORK),                 Section::Message,   true},
    {KEY(EXPORT_UNDEFINED_LENGTH_SQ),              Section::Message,   false},
    {KEY(EXPORT_UNDEFINED_LENGTH_SQ_IN_DICOMDIR),  Section::Media,     true},
    {KEY(FORCE_DICM_IN_PREFIX),                    Section::Message,   false, kHidden},
    {KEY(FORCE_JAVA_BIG_ENDIAN),                   Section::Message,   true},
    {KEY(FORCE_OPEN_EMPTY_ITEM),                   Section::Message,   false},
    {KEY(HARD_CLOSE_TCP_IP_CONNECTION),            Section::Assoc,     true},
    {KEY(INSURE_EVEN_UID_LENGTH),                  Section::Dul,       false},
    {KEY(LIST_UN_ATTRIBUTES),                      Section::Message,   true},
    {KEY(LOG_FILE_BACKUP),                         Section::Startup,   false},
    {KEY(MSG_FILE_ITEM_OBJ_TRACE),                 Section::Message,   false},
    {KEY(NETWORK_CAPTURE),                         Section::Transport, false},
    {KEY(PRIVATE_SYNTAX_1_ENCAPSULATED),           Section::Assoc,     false},
    {KEY(PRIVATE_SYNTAX_1_EXPLICIT_VR),            Section::Assoc,     true},
    {KEY(PRIVATE_SYNTAX_1_LITTLE_ENDIAN),          Section::Assoc,     true},
    {KEY(PRIVATE_SYNTAX_2_ENCAPSULATED),           Section::Assoc,     false},
    {KEY(PRIVATE_SYNTAX_2_EXPLICIT_VR),            Section::Assoc,     true},
    {KEY(PRIVATE_SYNTAX_2_LITTLE_ENDIAN),          Section::Assoc,     true},
    {KEY(REJECT_INVALID_VR),                       Section::Message,   false},
    {KEY(RELEASE_SQ_ITEMS),                        Section::Message,   false},
    {KEY(REMOVE_PADDING_CHARS),                    Section::Message,   false},
    {KEY(REMOVE_SINGLE_TRAILING_SPACE),            Section::Message,   true},
    {KEY(RETURN_COMMA_IN_DS_FL_FD_STRINGS),        Section::Message,   false},
    {KEY(REWRITE_CAPTURE_FILES),                   Section::Transport, true},
    {KEY(SEND_ECHO_PRIORITY),                      Section::Dimse,     false},
    {KEY(SEND_LENGTH_TO_END),                      Section::Dimse,     false},
    {KEY(SEND_MSG_ID_RESPONSE),                    Section::Dimse,     false},
    {KEY(SEND_RECOGNITION_CODE),                   Section::Dimse,     false},
    {KEY(SEND_RESPONSE_PRIORITY),                  Section::Dimse,     false},
    {KEY(SEND_SOP_CLASS_UID),                      Section::Dimse,     true},
    {KEY(SEND_SOP_INSTANCE_UID),                   Section::Dimse,     true},
    {KEY(TCPIP_DISABLE_NAGLE),                     Section::Transport, false},
    {KEY(TCPIP_KEEP_ALIVE),                        Section::Transport, false, kHidden},
    {KEY(TOLERATE_INVALID_IN_DEFAULT_CHARSET),     Section::Message,   true},
    {KEY(TREAT_VR_OF_NOT_IN_DICTIONARY_TAG_AS_UN), Section::Message,   false, kHidden},
    {KEY(UPDATE_GROUP_0028_ON_DUPLICATE),          Section::Message,   false},
    {KEY(USE_FREE_DATA_CALLBACK),                  Section::Message,   false},
    {KEY(ALLOW_DUPLICATE_CREATOR_CODES),           Section::Message,   false, kHidden},
};
// clang-format on

#undef KEY

/// The first row that fits, or null.
template <class Row, size_t kCount, class Fits>
constexpr const Row* findRow(const Row (&rows)[kCount], Fits fits) {
  const Row* row = std::find_if(std::begin(rows), std::end(rows), fits);
  return row == std::end(rows) ? nullptr : row;
}

template <class Row, size_t kCount, class Key>
constexpr const Row* rowOfKey(const Row (&rows)[kCount], Key key) {
  return findRow(rows, [&](const Row& row) { return row.key == key; });
}

}  // namespace quexon
