#include "foundation/config/number_rules.h"

#include <charconv>

#include "foundation/config/config.h"
#include "foundation/config/keys.h"
#include "foundation/log/log.h"

namespace quexon {
namespace {

constexpr int64_t kLargestEven = INT32_MAX - 1;

/// The most kilobytes whose count of bytes fits in 31 bits.
constexpr int32_t kMostCaptureKilobytes = INT32_MAX / 1024;

/// A TCP port is 16 bits; a larger number would be cut to another port (RFC 793).
constexpr int32_t kHighestPort = 65535;

/// The values that a rule corrects.
struct Values {
  int64_t from = INT64_MIN;
  int64_t to = INT64_MAX;
  bool oddOnly = false;

  constexpr bool contain(int64_t value) const {
    return value >= from && value <= to && (!oddOnly || value % 2 != 0);
  }
};
constexpr Values below(int64_t limit) { return {.to = limit - 1}; }
constexpr Values above(int64_t limit) { return {.from = limit + 1}; }
constexpr Values between(int64_t from, int64_t to) { return {from, to}; }
constexpr Values kOdd{.oddOnly = true};

/// What they become.
struct Fix {
  enum { Constant, Default, RoundUp, RoundDown, Refuse } kind;
  int32_t constant = 0;
};
constexpr Fix to(int32_t constant) { return {Fix::Constant, constant}; }
constexpr Fix kDefault{Fix::Default};
constexpr Fix kRoundUp{Fix::RoundUp};
constexpr Fix kRoundDown{Fix::RoundDown};
constexpr Fix kRefuse{Fix::Refuse};

/// The rules of a key apply one after the other.
struct Rule {
  NumberKey key;
  Values values;
  Fix fix;
  const char* complaint = nullptr;  ///< Takes the key's name and the value as written.
  const char* remedy = nullptr;     ///< May take the new value.
};

// clang-format off
constexpr const char* kInvalid        = "Invalid %s value: %s.";
constexpr const char* kInvalidNoStop  = "Invalid %s value: %s";
constexpr const char* kNonNegative    = "|  Must be non-negative: Defaulting to %d.";
constexpr const char* kPositive       = "|  Must be positive: Defaulting to %d.";
constexpr const char* kEven           = "|  Must be even: Changing to %d.";
constexpr const char* kEvenNoStop     = "|  Must be even: Changing to %d";
constexpr const char* kQualityRange   = "Must be  >= 0 and <= 10: Defaulting to %d.";
constexpr const char* kRatioRange     = "|  Must be >= 0 and <= 400: Defaulting to %d.";
constexpr const char* kLevelRange     = "|  Must be -1 or 0 -> 9. Setting to default (%d).";
constexpr const char* kLineRange      = "Must be between 16-254: Defaulting to %d";
constexpr const char* kPositiveForLog = "Must be positive: Defaulting to %d";

constexpr const char* kPortRange     = "|  Must be at most 65535: Defaulting to %d.";

/// A refusal that names a complaint logs it, and the value that is kept.
constexpr Rule kSetRules[] = {
    {COMPRESSION_CHROM_FACTOR,      below(0),       kRefuse},
    {COMPRESSION_CHROM_FACTOR,      above(255),     kDefault},
    {COMPRESSION_J2K_LOSSY_QUALITY, below(0),       kDefault},
    {COMPRESSION_J2K_LOSSY_QUALITY, above(10),      kDefault},
    {COMPRESSION_J2K_LOSSY_RATIO,   below(0),       kDefault},
    {COMPRESSION_J2K_LOSSY_RATIO,   above(400),     kDefault},
    {COMPRESSION_LUM_FACTOR,        below(0),       kRefuse},
    {COMPRESSION_LUM_FACTOR,        above(255),     kDefault},
    {DEFLATE_COMPRESSION_LEVEL,     below(-1),      kDefault},
    {DEFLATE_COMPRESSION_LEVEL,     above(9),       kDefault},
    {DESIRED_LAST_PDU_SIZE,         below(1),       kRefuse},
    {DESIRED_LAST_PDU_SIZE,         above(16),      to(16)},
    {DESIRED_LAST_PDU_SIZE,         kOdd,           kRoundUp},
    {FLATE_GROW_OUTPUT_BUF_SIZE,    below(1),       kRefuse},
    {IGNORE_JPEG_BAD_SUFFIX,        below(-1),      kDefault},
    {LARGE_DATA_SIZE,               below(1),       kRefuse},
    {LIST_SQ_DEPTH_LIMIT,           below(1),       kRefuse},
    {LIST_VALUE_LIMIT,              below(1),       kRefuse},
    {LOG_FILE_LINE_LENGTH,          below(16),      to(16)},
    {LOG_FILE_LINE_LENGTH,          above(254),     to(254)},
    {LOG_FILE_SIZE,                 below(1),       kRefuse},
    {LOG_MEMORY_SIZE,               below(1),       kRefuse},
    {MAX_PENDING_CONNECTIONS,       below(1),       kRefuse},
    {NUM_HISTORICAL_LOG_FILES,      below(1),       kRefuse},
    {NUMBER_OF_CAP_FILES,           below(1),       kRefuse},
    {OBOW_BUFFER_SIZE,              below(1),       kRefuse},
    {TCPIP_KEEP_ALIVE_TIME,         below(1),       kRefuse},
    {TCPIP_KEEP_ALIVE_INTERVAL,     below(1),       kRefuse},
    {TCPIP_LISTEN_PORT,             below(1),       kRefuse},
    {TCPIP_LISTEN_PORT,             above(kHighestPort), kRefuse, kInvalid,
     "|  Must be at most 65535: Keeping %d."},
    {TCPIP_RECEIVE_BUFFER_SIZE,     below(0),       kRefuse},
    {TCPIP_SEND_BUFFER_SIZE,        below(0),       kRefuse},
    {WORK_BUFFER_SIZE,              below(1),       kRefuse},
    {WORK_BUFFER_SIZE,              below(1024),    kDefault},
    {WORK_BUFFER_SIZE,              kOdd,           kRoundDown},
    {CALLBACK_MIN_DATA_SIZE,        below(1),       kRefuse},
    {CAPTURE_FILE_SIZE,             below(0),       to(0)},
    {CAPTURE_FILE_SIZE,             between(1, 31), to(32)},
    {CAPTURE_FILE_SIZE,             above(kMostCaptureKilobytes), to(kMostCaptureKilobytes)},
    {PDU_MAXIMUM_LENGTH,            below(1),       kRefuse},
    {PDU_MAXIMUM_LENGTH,            below(4096),    to(4096)},
    {PDU_MAXIMUM_LENGTH,            kOdd,           kRoundUp},
    {PIXEL_BUFFER_SIZE,             below(1),       kRefuse},
    {PIXEL_BUFFER_SIZE,             below(131072),  kDefault},
    {PIXEL_BUFFER_SIZE,             kOdd,           kRoundUp},
};

constexpr Rule kFileRules[] = {
    {COMPRESSION_CHROM_FACTOR,      below(0),       kDefault, kInvalid,       kNonNegative},
    {COMPRESSION_J2K_LOSSY_QUALITY, below(0),       kDefault, kInvalidNoStop, kQualityRange},
    {COMPRESSION_J2K_LOSSY_QUALITY, above(10),      kDefault, kInvalidNoStop, kQualityRange},
    {COMPRESSION_J2K_LOSSY_RATIO,   below(0),       kDefault, kInvalidNoStop, kRatioRange},
    {COMPRESSION_J2K_LOSSY_RATIO,   above(400),     kDefault, kInvalidNoStop, kRatioRange},
    {COMPRESSION_LUM_FACTOR,        below(0),       kDefault, kInvalid,       kNonNegative},
    {DEFLATE_COMPRESSION_LEVEL,     below(-1),      kDefault, kInvalidNoStop, kLevelRange},
    {DEFLATE_COMPRESSION_LEVEL,     above(9),       kDefault, kInvalidNoStop, kLevelRange},
    {DESIRED_LAST_PDU_SIZE,         below(0),       kDefault, kInvalid,       kNonNegative},
    {DESIRED_LAST_PDU_SIZE,         above(16),      to(16),   kInvalidNoStop,
     "|  Must be <= 16: Setting to %d."},
    {DESIRED_LAST_PDU_SIZE,         kOdd,           kRoundUp, kInvalid,       kEven},
    {FLATE_GROW_OUTPUT_BUF_SIZE,    below(1),       kDefault, kInvalid,       kPositive},
    {FLATE_GROW_OUTPUT_BUF_SIZE,    kOdd,           kRoundUp, kInvalid,       kEven},
    {IGNORE_JPEG_BAD_SUFFIX,        below(-1),      kDefault, kInvalid,
     "|  Must be -1, 0, or >0. Setting to default (%d)."},
    {LARGE_DATA_SIZE,               below(1),       kDefault, kInvalid,       kPositive},
    {LIST_SQ_DEPTH_LIMIT,           below(0),       kDefault, kInvalid,       kNonNegative},
    {LIST_VALUE_LIMIT,              below(0),       kDefault, kInvalid,       kNonNegative},
    {LOG_FILE_LINE_LENGTH,          below(16),      kDefault, kInvalidNoStop, kLineRange},
    {LOG_FILE_LINE_LENGTH,          above(254),     kDefault, kInvalidNoStop, kLineRange},
    {LOG_FILE_SIZE,                 below(100),     to(100),  kInvalidNoStop,
     "Must be at least 100: Defaulting to %d"},
    {LOG_MEMORY_SIZE,               below(1),       kDefault, kInvalidNoStop, kPositiveForLog},
    {MAX_PENDING_CONNECTIONS,       below(1),       kDefault, kInvalid,       kPositive},
    {NUM_HISTORICAL_LOG_FILES,      below(1),       kDefault, kInvalidNoStop, kPositiveForLog},
    {NUMBER_OF_CAP_FILES,           below(1),       kDefault, kInvalid,       kPositive},
    {OBOW_BUFFER_SIZE,              below(1),       kDefault, kInvalidNoStop, kPositive},
    {OBOW_BUFFER_SIZE,              kOdd,           kRoundUp, kInvalidNoStop, kEvenNoStop},
    {TCPIP_LISTEN_PORT,             below(1),       kDefault, kInvalid,       kPositive},
    {TCPIP_LISTEN_PORT,             above(kHighestPort), kDefault, kInvalid,  kPortRange},
    {TCPIP_RECEIVE_BUFFER_SIZE,     below(0),       kDefault, kInvalid,       kNonNegative},
    {TCPIP_SEND_BUFFER_SIZE,        below(0),       kDefault, kInvalid,       kNonNegative},
    {WORK_BUFFER_SIZE,              below(1025),    kDefault, kInvalid,
     "|  Must be greater than 1024: Defaulting to %d."},
    {WORK_BUFFER_SIZE,              kOdd,           kRoundUp, kInvalid,       kEven},
    {CALLBACK_MIN_DATA_SIZE,        below(1),       kDefault, kInvalid,
     "|  Must be >= 1: Defaulting to %d."},
    {CAPTURE_FILE_SIZE,             between(1, 31), to(32),   kInvalid,
     "|  Positive number must be at least 32K: Defaulting to %d"},
    {CAPTURE_FILE_SIZE,             above(kMostCaptureKilobytes), to(kMostCaptureKilobytes),
     kInvalid, "|  Positive number must be at < 2097151: Defaulting to %d"},
    {PDU_MAXIMUM_LENGTH,            below(4096),    to(4096), kInvalid,
     "|  Must be larger than 4096: Defaulting to %d."},
    {PDU_MAXIMUM_LENGTH,            kOdd,           kRoundUp, kInvalid,       kEven},
    {PIXEL_BUFFER_SIZE,             below(131072),  kDefault, kInvalid,
     "|  Must be larger than 131072: Defaulting to %d."},
    {PIXEL_BUFFER_SIZE,             kOdd,           kRoundUp, kInvalidNoStop, kEvenNoStop},
};
// clang-format on

const char* nameOf(NumberKey key) {
  return key.isLong ? kLongKeys[key.number].name : kIntKeys[key.number].name;
}

int32_t storedOf(NumberKey key) {
  return key.isLong ? configLong(static_cast<QX_LONG_KEY>(key.number))
                    : configInt(static_cast<QX_INT_KEY>(key.number));
}

int32_t defaultOf(NumberKey key) {
  return key.isLong ? kLongKeys[key.number].initial : kIntKeys[key.number].initial;
}

int32_t corrected(const Rule& rule, int64_t value) {
  switch (rule.fix.kind) {
    case Fix::Default: return defaultOf(rule.key);
    case Fix::RoundUp: return static_cast<int32_t>(std::min(value + 1, kLargestEven));
    case Fix::RoundDown: return static_cast<int32_t>(value - 1);
    default: return rule.fix.constant;
  }
}

}  // namespace

Result<int32_t> applySetRule(NumberKey key, int32_t value) {
  for (const Rule& rule : kSetRules) {
    if (rule.key != key || !rule.values.contain(value)) continue;
    if (rule.fix.kind == Fix::Refuse) {
      if (rule.complaint) {
        char written[sizeof "-2147483648"] = {};
        std::to_chars(written, written + sizeof written - 1, value);
        QXlog(QX_LOG_WARNING, rule.complaint, nameOf(key), written);
        QXlog(QX_LOG_WARNING, rule.remedy, storedOf(key));
      }
      return QX_ERR_NOT_POSITIVE;
    }
    value = corrected(rule, value);
  }
  return value;
}

int32_t applyFileRule(NumberKey key, int64_t value, const char* written) {
  for (const Rule& rule : kFileRules) {
    if (rule.key != key || !rule.values.contain(value)) continue;
    const int32_t replacement = corrected(rule, value);
    QXlog(QX_LOG_WARNING, rule.complaint, nameOf(key), written);
    QXlog(QX_LOG_WARNING, rule.remedy, replacement);
    value = replacement;
  }
  // A file may give a long key all 32 bits, but its slot is signed.
  return static_cast<int32_t>(value > INT32_MAX ? kLargestEven : value);
}

}  // namespace quexon
