// Reads hostile bytes as a DICOMDIR through both interfaces, and changes what they made of it.
#include <fstream>
#include <random>

#include "fuzz/fuzzing.h"
#include "support/streams.h"

namespace quexon::test {
namespace {

/// The handler opens files by name. This one is the process's own, and goes with it.
struct ScratchFile {
  ~ScratchFile() { std::filesystem::remove(path); }
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("DICOMDIR-" + std::to_string(std::random_device()())))
                               .string();
};

QXStatus QX_CALL discard(const char*, void*, int32_t, const void*, int, int) { return QX_OK; }

// Only creating and freeing must succeed. The calls between them may fail on a hostile directory,
// and their statuses are ignored so that the later ones still run on whatever state is left. If
// there is no root record, they run with a first of 0.
void changeInMemory(std::string_view bytes) {
  int32_t directory = -1;
  require(QX_Create_File(&directory, "DICOMDIR", "DICOMDIR", C_STORE_RQ) == QX_OK, "create");
  readInto(directory, bytes);
  int32_t root = 0;
  int32_t first = 0;
  int32_t added = 0;
  int32_t entity = 0;
  const char* name = nullptr;
  int isLast = 0;
  QX_Dir_Root_Entity(directory, &root, &first, &name, &isLast);
  QX_Dir_Sort(directory);
  QX_Dir_Add_Record(directory, root, "DIR_REC_PATIENT", &added);
  QX_Dir_Add_Entity(directory, first, "DIR_REC_STUDY", &entity, &added);
  QX_Dir_Stream_Directory_Record(directory, first);
  QX_Write_File(directory, 0, nullptr, discard);
  QX_Dir_Remove_Ref_MRDR(directory, first);
  // The record goes only after it has been streamed and its reference removed. The sort and write
  // that follow then have to cope with a tree that lost its first record.
  QX_Dir_Delete_Record(directory, first);
  QX_Dir_Sort(directory);
  QX_Write_File(directory, 0, nullptr, discard);
  require(QX_Free_File(&directory) == QX_OK, "free");
}

/// Deletes some records, releases some, and adds below others.
QX_TRAVERSAL QX_CALL change(int32_t record, void* visits) {
  // The count goes through a cycle of five: visit 2 releases, visit 3 adds, visit 5 deletes, and
  // visits 1 and 4 leave the record alone.
  const int turn = ++*static_cast<int*>(visits);
  int32_t added = 0;
  if (turn % 5 == 0) QX_DDH_Delete_Record(record);
  if (turn % 5 == 2) QX_DDH_Release_Record(record);
  if (turn % 5 == 3) QX_DDH_Add_Record(record, nullptr, &added);
  // The walk is told to descend even when this visit has just deleted or released the record.
  return QX_TRAVERSE_DESCEND;
}

void changeInPlace(std::string_view bytes) {
  static const ScratchFile file;
  // The temporary stream truncates the file and is closed at the end of this statement, so the
  // bytes are complete on disk before QX_DDH_Open reads them.
  std::ofstream(file.path, std::ios::binary) << bytes;
  int32_t directory = -1;
  if (QX_DDH_Open(file.path.c_str(), &directory) != QX_OK) return;
  // The visits are counted on across both rounds, so the second usually treats a record
  // differently: after four visits in the first round, the next one is the fifth and deletes.
  for (int round = 0, visits = 0; round < 2; ++round) {
    int32_t added = 0;
    QX_DDH_Traverse_Records(directory, &visits, change);
    QX_DDH_Add_Record(directory, nullptr, &added);
    // Taken right before the update, since a failed update must leave the file exactly as it was.
    const std::string before = readFile(file.path);
    require(QX_DDH_Update(directory) == QX_OK || readFile(file.path) == before, "all or nothing");
  }
  require(QX_Free_File(&directory) == QX_OK, "free");
}

}  // namespace
}  // namespace quexon::test

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quexon::test;
  startLibrary();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The size picks the setting, because all the bytes belong to the directory and none is set
  // aside for choices.
  QX_Set_Bool_Config_Value(DICOMDIR_STREAM_STORAGE, size % 4 == 0);
  changeInMemory(bytes);
  changeInPlace(bytes);
  return 0;
}
