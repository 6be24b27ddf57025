// Decodes hostile bytes as a file, a DICOMDIR or a stream, encodes what came of them, and frees it.
// The first three bytes choose the kind of reading, the settings and the size of the blocks.
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/fuzzing.h"

using quexon::test::BlockSource;
using quexon::test::collectFile;
using quexon::test::collectStream;
using quexon::test::kLastTag;
using quexon::test::require;

namespace {

constexpr size_t kChoiceBytes = 3;

// Stream has to stay last: decode() takes every choice from its value upwards as a stream, and the
// distance above it selects the syntax.
enum class Reading { File, Dicomdir, FileUpToPixels, FileWithCallback, Stream };
constexpr int kStreamReadings = 4;
constexpr QX_TRANSFER_SYNTAX kSyntaxes[kStreamReadings] = {
    IMPLICIT_LITTLE_ENDIAN, EXPLICIT_LITTLE_ENDIAN, EXPLICIT_BIG_ENDIAN,
    DEFLATED_EXPLICIT_LITTLE_ENDIAN};

// Each switch is ruled by one bit of the second byte, so these eight use it up, and a ninth would
// never be turned on.
constexpr QX_BOOL_KEY kSwitches[] = {ALLOW_OUT_OF_ORDER_TAGS,
                                     ALLOW_INVALID_LENGTH_FOR_VR,
                                     ALLOW_INVALID_PRIVATE_ATTRIBUTES,
                                     ALLOW_DUPLICATE_CREATOR_CODES,
                                     TREAT_VR_OF_NOT_IN_DICTIONARY_TAG_AS_UN,
                                     FORCE_DICM_IN_PREFIX,
                                     DICOMDIR_STREAM_STORAGE,
                                     EXPORT_UNDEFINED_LENGTH_SQ};

// Copies a value only to read every byte of it, so that a wrong pointer or length shows up under a
// sanitizer. Nothing is kept, which is why requests to give the value or its length are turned
// down.
QXStatus QX_CALL takeValue(int32_t, uint32_t, void*, QX_CALLBACK_REQUEST request, uint32_t* length,
                           void** data, int, int*) {
  if (request == GIVE_DATA || request == GIVE_LENGTH) return QX_ERR_REQUEST_NOT_MET;
  std::string copy;
  if (request == TAKE_DATA && *length != 0) copy.assign(static_cast<const char*>(*data), *length);
  return QX_OK;
}

struct Library {
  Library() {
    quexon::test::startLibrary();
    QX_Register_Application(&plain, "PLAIN");
    QX_Register_Application(&withCallback, "CALLBACK");
    QX_Register_Callback_Function(withCallback, QX_ATT_PIXEL_DATA, nullptr, takeValue);
  }

  int32_t plain = -1;
  int32_t withCallback = -1;
};

// Returns the object whatever the reading's status was, since a half-read object is just as useful
// to walkRoot() and encode(). The caller has to free it.
int32_t decode(const Library& library, int choice, BlockSource& source) {
  int32_t id = -1;
  uint32_t ignored = 0;
  // Choices 4 to 7 all become Stream. Choice 6, for example, is a stream in kSyntaxes[6 % 4],
  // which is EXPLICIT_BIG_ENDIAN.
  const auto reading = std::min(static_cast<Reading>(choice), Reading::Stream);
  if (reading == Reading::Stream) {
    QX_Open_Empty_Message(&id);
    QX_Stream_To_Message(id, 0, kLastTag, kSyntaxes[choice % kStreamReadings], &ignored, &source,
                         BlockSource::readStream);
    return id;
  }
  if (reading == Reading::Dicomdir) {
    QX_Create_File(&id, "DICOMDIR", "DICOMDIR", C_STORE_RQ);
  } else {
    QX_Create_Empty_File(&id, "file");
  }
  if (reading == Reading::FileUpToPixels) {
    QX_Open_File_Upto_Tag_Bypass_Value(library.plain, id, &source, QX_ATT_PIXEL_DATA, 0, &ignored,
                                       BlockSource::readFile);
  } else {
    QX_Open_File(reading == Reading::FileWithCallback ? library.withCallback : library.plain, id,
                 &source, BlockSource::readFile);
  }
  return id;
}

// Runs on every object, not only on a DICOMDIR, so a failing first call is an ordinary outcome and
// simply ends the walk, as does a record of 0.
void walkRoot(int32_t directory) {
  int32_t entity = 0;
  int32_t record = 0;
  const char* name = nullptr;
  int isLast = 0;
  QXStatus status = QX_Dir_Root_Entity(directory, &entity, &record, &name, &isLast);
  while (status == QX_OK && record != 0) {
    uint32_t count = 0;
    QX_Dir_Item_Count(directory, record, &count);
    int32_t values = 0;
    QX_Get_Value_Count(record, QX_ATT_PATIENT_ID, &values);
    if (isLast) break;
    status = QX_Dir_Next_Record(directory, entity, &record, &name, &isLast);
  }
}

void encode(int32_t id) {
  constexpr uint32_t kPad = 16;
  std::string bytes;
  // The length is asked for only after a successful write, because it is compared with the bytes
  // that this write collected.
  if (uint32_t length = 0; QX_Write_File(id, kPad, &bytes, collectFile) == QX_OK &&
                           QX_Get_File_Length(id, &length) == QX_OK) {
    char uid[128] = "";
    QX_Get_Value_To_String(id, QX_ATT_TRANSFER_SYNTAX_UID, sizeof uid, uid);
    QX_TRANSFER_SYNTAX syntax{};
    QX_Get_Enum_From_Transfer_Syntax(uid, &syntax);
    // A deflated file is exempt, as its reported length may differ from the bytes written.
    require(length == bytes.size() || syntax == DEFLATED_EXPLICIT_LITTLE_ENDIAN, "file length");
  }
  // The stream calls below work on a message, so a file is turned into one first. The status is
  // ignored because a stream reading has already produced a message.
  QX_File_To_Message(id);
  for (const QX_TRANSFER_SYNTAX syntax : {IMPLICIT_LITTLE_ENDIAN, EXPLICIT_BIG_ENDIAN, RLE}) {
    bytes.clear();
    // An object may be impossible to encode in one of the syntaxes. Only a successful encoding has
    // a length to compare, so a failure moves on to the next syntax.
    if (QX_Message_To_Stream(id, 0, kLastTag, syntax, &bytes, collectStream) != QX_OK) continue;
    uint32_t length = 0;
    QX_Get_Stream_Length(id, 0, kLastTag, &length, syntax);
    require(length == bytes.size(), "stream length");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Library library;
  if (size < kChoiceBytes) return 0;
  for (size_t bit = 0; bit < std::size(kSwitches); ++bit) {
    // The settings outlast a call, so each switch is set for every input, on or off. Otherwise a
    // result would depend on the inputs before it.
    QX_Set_Bool_Config_Value(kSwitches[bit], data[1] >> bit & 1);
  }
  BlockSource source{{reinterpret_cast<const char*>(data) + kChoiceBytes, size - kChoiceBytes}};
  // Doubling keeps the blocks even: a byte of 3 gives blocks of 6 bytes. A byte of 0 leaves the
  // sizes empty, and everything comes in one block.
  if (data[2] != 0) source.sizes = {size_t{data[2]} * 2};
  int32_t id =
      decode(library, data[0] % (static_cast<int>(Reading::Stream) + kStreamReadings), source);
  walkRoot(id);
  encode(id);
  require(QX_Free_Message(&id) == QX_OK, "free");
  return 0;
}
