// Directories of a medium: built in memory, sorted, written and read again, walked; and one record
// added to a directory file in place. Where the cost is linear, both sizes give one rate.
#include <filesystem>
#include <string>

#include "harness.h"

namespace quexon::bench {
namespace {

constexpr int kImagesPerSeries = 97;
// One patient, one study and one series record come on top of the images: 3 + 97 = 100, so 10,000
// records make 100 patients.
constexpr int kRecordsPerPatient = 3 + kImagesPerSeries;

void setText(int32_t id, uint32_t tag, const std::string& value) {
  REQUIRE_OK(QX_Set_Value_From_String(id, tag, value.c_str()));
}

/// Adds a record to an entity, or as the first of a new one below the parent when entity is 0.
int32_t addRecord(int32_t directory, int32_t parent, int32_t& entity, const char* type,
                  uint32_t labelTag, int label) {
  const std::string name = std::string("DIR_REC_") + type;
  int32_t record = 0;
  // The entity is both input and output. The first call with 0 stores the new entity's id in the
  // caller's variable, and later calls with that variable append to the same entity.
  REQUIRE_OK(entity == 0 ? QX_Dir_Add_Entity(directory, parent, name.c_str(), &entity, &record)
                         : QX_Dir_Add_Record(directory, entity, name.c_str(), &record));
  setText(record, QX_ATT_DIRECTORY_RECORD_TYPE, type);
  setText(record, QX_ATT_RECORD_IN_USE_FLAG, "65535");
  setText(record, labelTag, std::to_string(label));
  return record;
}

// Gives an empty directory, either to be filled record by record or to be read into from memory.
// The caller frees it.
int32_t newDirectory() {
  int32_t directory = -1;
  REQUIRE_OK(QX_Create_File(&directory, "DICOMDIR", "DICOMDIR", C_STORE_RQ));
  setText(directory, QX_ATT_TRANSFER_SYNTAX_UID, "1.2.840.10008.1.2.1");
  return directory;
}

/// Patients, each with one study of one series, whose images come in reverse order.
int32_t buildDirectory(int records) {
  const int32_t directory = newDirectory();
  // Declared outside the loop, so that the patients share one entity; if the root comes back as 0,
  // the first addRecord creates it.
  int32_t patients = 0;
  int32_t none = 0;
  const char* name = nullptr;
  int isLast = 0;
  REQUIRE_OK(QX_Dir_Root_Entity(directory, &patients, &none, &name, &isLast));
  // The division drops a remainder: 250 records would give 2 patients and 200 records. Counting
  // down leaves work for the sort.
  for (int patient = records / kRecordsPerPatient; patient > 0; --patient) {
    const int32_t patientRecord =
        addRecord(directory, 0, patients, "PATIENT", QX_ATT_PATIENT_ID, patient);
    // Zero again for each patient, so that its study, series and images start entities of their
    // own instead of joining those of the patient before.
    int32_t studies = 0;
    int32_t series = 0;
    int32_t images = 0;
    const int32_t study = addRecord(directory, patientRecord, studies, "STUDY", QX_ATT_STUDY_ID, 1);
    const int32_t seriesRecord =
        addRecord(directory, study, series, "SERIES", QX_ATT_SERIES_NUMBER, 1);
    for (int image = kImagesPerSeries; image > 0; --image) {
      addRecord(directory, seriesRecord, images, "IMAGE", QX_ATT_INSTANCE_NUMBER, image);
    }
  }
  return directory;
}

// Counts the records below a parent, or in the whole directory for parent 0. Each call keeps its
// own entity and record, so going down a level does not lose the place on this one. An entity
// without records gives 0, which ends the recursion below an image.
uint32_t walk(int32_t directory, int32_t parent) {
  int32_t entity = 0;
  int32_t record = 0;
  const char* name = nullptr;
  int isLast = 0;
  REQUIRE_OK(parent == 0 ? QX_Dir_Root_Entity(directory, &entity, &record, &name, &isLast)
                         : QX_Dir_Next_Entity(directory, parent, &entity, &record, &name, &isLast));
  uint32_t count = 0;
  while (record != 0) {
    // The record itself and what lies below it: a series with 97 images adds 98, its study 99, its
    // patient 100.
    count += 1 + walk(directory, record);
    REQUIRE_OK(QX_Dir_Next_Record(directory, entity, &record, &name, &isLast));
  }
  return count;
}

void buildSortWriteWalk(benchmark::State& state, int records) {
  // Kept across rounds, so the buffer need not be allocated anew each time. The whole of it is
  // read back, which relies on each round writing the same number of bytes; a shorter write would
  // leave old bytes at the end.
  std::string bytes;
  for (auto _ : state) {
    int32_t directory = buildDirectory(records);
    REQUIRE_OK(QX_Dir_Sort(directory));
    writeToMemory(directory, bytes);
    REQUIRE_OK(QX_Free_File(&directory));
    directory = newDirectory();
    readFromMemory(directory, bytes);
    // The same rounding as in buildDirectory. After an error the rest of this round still runs, so
    // the directory is freed before the loop ends.
    if (walk(directory, 0) != uint32_t(records / kRecordsPerPatient * kRecordsPerPatient)) {
      state.SkipWithError("the walk missed records");
    }
    REQUIRE_OK(QX_Free_File(&directory));
  }
  reportRate(state, records, "records/s");
}

/// A directory file of that size, to which each round adds one patient through the handler.
void addInPlace(benchmark::State& state, int records) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("quexon-bench-" + std::to_string(records));
  {
    int32_t directory = buildDirectory(records);
    std::string bytes;
    bytes.resize(writeToMemory(directory, bytes));
    REQUIRE_OK(QX_Free_File(&directory));
    std::FILE* file = std::fopen(path.string().c_str(), "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
      state.SkipWithError("cannot write the directory file");
    }
    if (file) std::fclose(file);
  }
  int32_t handler = -1;
  REQUIRE_OK(QX_DDH_Open(path.string().c_str(), &handler));
  // Counts on through the rounds, so that each added patient gets an ID of its own. The file keeps
  // growing meanwhile, as it is prepared only once.
  int label = 0;
  for (auto _ : state) {
    int32_t record = 0;
    REQUIRE_OK(QX_DDH_Add_Record(handler, "PATIENT", &record));
    setText(record, QX_ATT_PATIENT_ID, "added " + std::to_string(++label));
    REQUIRE_OK(QX_DDH_Update(handler));
  }
  REQUIRE_OK(QX_Free_File(&handler));
  std::filesystem::remove(path);
  reportRate(state, 1, "updates/s");
}

WORKLOAD("directory-10k", buildSortWriteWalk, 10'000);
WORKLOAD("directory-100k", buildSortWriteWalk, 100'000);
WORKLOAD("directory-10k-add-one", addInPlace, 10'000);
WORKLOAD("directory-100k-add-one", addInPlace, 100'000);

}  // namespace
}  // namespace quexon::bench
