// Real files are read and written again, and DCMTK and pydicom judge the copies.
#include <algorithm>
#include <cctype>

#include "support/encoded.h"
#include "support/programs.h"
#include "support/streams.h"

namespace quexon::test {
namespace {

/// Those of Debian's python3-pydicom.
const std::filesystem::path kSamples = "/usr/lib/python3/dist-packages/pydicom/data";

constexpr QX_TRANSFER_SYNTAX kNativeSyntaxes[] = {IMPLICIT_LITTLE_ENDIAN, EXPLICIT_LITTLE_ENDIAN,
                                                  EXPLICIT_BIG_ENDIAN,
                                                  DEFLATED_EXPLICIT_LITTLE_ENDIAN};

class RealFiles : public LibraryTest {
 protected:
  static std::string sample(const std::string& name) { return readFile(kSamples / name); }

  static void expectSameContent(const std::filesystem::path& original,
                                const std::vector<std::string>& copies) {
    std::string names;
    for (size_t index = 0; index < copies.size(); ++index) {
      const std::string name = "copy" + std::to_string(index);
      writeFile(name, copies[index]);
      names += " " + name;
    }
    // Its warnings, which would tell of a value of odd length, are all that it prints here.
    EXPECT_THAT(runProgram("dcmdump" + names + " >/dev/null"),
                testing::Not(testing::HasSubstr("is odd")));
    runProgram(script("same_content.py") + " '" + original.string() + "'" + names);
  }
};

/// Those that are no whole Part 10 file, with the status that refuses them.
const std::pair<const char*, QXStatus> kRefused[] = {
    {"test_files/MR_truncated.dcm", QX_ERR_UNEXPECTED_END},
    {"test_files/SC_rgb_jpeg.dcm", QX_ERR_UNEXPECTED_END},
    {"test_files/rtplan_truncated.dcm", QX_ERR_UNEXPECTED_END},
    // Data sets without the preamble, the prefix and the meta group.
    {"test_files/no_meta.dcm", QX_ERR_NOT_A_DICOM_FILE},
    {"test_files/ExplVR_BigEndNoMeta.dcm", QX_ERR_NOT_A_DICOM_FILE},
    {"test_files/ExplVR_LitEndNoMeta.dcm", QX_ERR_NOT_A_DICOM_FILE},
    {"test_files/rtstruct.dcm", QX_ERR_NOT_A_DICOM_FILE}};

bool isRefused(const std::string& name) {
  return std::any_of(std::begin(kRefused), std::end(kRefused),
                     [&](const auto& refused) { return name == refused.first; });
}

/// Every file of the package but those refused and its DICOMDIRs, which have a test of their own.
std::vector<std::string> soundSamples() {
  std::vector<std::string> names;
  std::error_code error;
  for (auto walk = std::filesystem::recursive_directory_iterator(kSamples, error);
       walk != std::filesystem::recursive_directory_iterator(); walk.increment(error)) {
    const std::string file = walk->path().filename().string();
    if (walk->is_directory() && file == "__pycache__") {
      walk.disable_recursion_pending();
      continue;
    }
    const std::string name = walk->path().lexically_relative(kSamples).string();
    const bool isDicom = walk->path().extension() == ".dcm" || walk->path().extension().empty();
    if (!walk->is_regular_file() || !isDicom || file.starts_with("DICOMDIR") ||
        file.starts_with("README") || isRefused(name)) {
      continue;
    }
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string testName(const testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  std::replace_if(
      name.begin(), name.end(), [](unsigned char c) { return !std::isalnum(c); }, '_');
  return name;
}

class RealFile : public RealFiles, public testing::WithParamInterface<std::string> {};

TEST_P(RealFile, KeepsItsContentInEverySyntaxThatFits) {
  const std::string original = sample(GetParam());
  const int32_t id = opened(original);
  std::vector<std::string> copies = {written(id)};
  EXPECT_TRUE(written(opened(original, {2})) == copies[0]);
  EXPECT_TRUE(written(opened(original, {130, 6, 4096, 22})) == copies[0]);
  QX_TRANSFER_SYNTAX own{};
  ASSERT_OK(QX_Get_Message_Transfer_Syntax(id, &own));
  uint32_t length = 0;
  EXPECT_OK(QX_Get_File_Length(id, &length));
  // The length of a deflated file is that of its data set before deflation.
  if (own != DEFLATED_EXPLICIT_LITTLE_ENDIAN) {
    EXPECT_EQ(length, copies[0].size());
  }

  ASSERT_OK(QX_Set_Bool_Config_Value(EXPORT_UNDEFINED_LENGTH_SQ, 1));
  copies.push_back(written(id));
  ASSERT_OK(QX_Set_Bool_Config_Value(EXPORT_UNDEFINED_LENGTH_SQ, 0));
  if (own <= DEFLATED_EXPLICIT_LITTLE_ENDIAN) {
    for (const QX_TRANSFER_SYNTAX syntax : kNativeSyntaxes) {
      ASSERT_OK(QX_Set_Message_Transfer_Syntax(id, syntax));
      copies.push_back(written(id));
    }
  }
  expectSameContent(kSamples / GetParam(), copies);
}

INSTANTIATE_TEST_SUITE_P(Pydicom, RealFile, testing::ValuesIn(soundSamples()), testName);

TEST_F(RealFiles, AFileThatDcmtkDeflatedIsRead) {
  const std::filesystem::path original = kSamples / "test_files/CT_small.dcm";
  runProgram("dcmconv +td " + original.string() + " deflated");
  expectSameContent("deflated", {written(opened(readFile("deflated"))),
                                 written(opened(readFile("deflated"), {6}))});
}

/// A file that tests/interop/variants.py makes of one in the package, and what reading it gives.
struct Variant {
  const char* kind;
  const char* original;
  QXStatus status;
  const char* logLine;  ///< What the default log then says, if anything.
};

const Variant kVariants[] = {
    {"no meta length", "MR_small_implicit.dcm", QX_OK, nullptr},
    {"no meta length", "MR_small_bigendian.dcm", QX_OK, nullptr},
    {"trailer after the deflate stream", "CT_small.dcm", QX_OK,
     "Bytes after the end of the deflated data ignored"},
    {"a stray byte", "CT_small.dcm", QX_OK, "Bytes after the last whole element ignored: 1"},
    {"private data without creators", "CT_small.dcm", QX_OK, nullptr},
    {"undefined-length private sequence", "priv_SQ.dcm", QX_OK, nullptr},
    {"US or SS in implicit VR", "CT_small.dcm", QX_OK, nullptr},
    {"tags out of order", "MR_small.dcm", QX_OK, nullptr},
    {"a number of invalid length", "MR_small.dcm", QX_OK,
     "Total attribute length (10) not a multiple of size"},
    {"a creator reserved twice", "MR_small.dcm", QX_OK, nullptr},
    {"cut in the last element", "CT_small.dcm", QX_ERR_UNEXPECTED_END,
     "Error with tag (fffc,fffc)"},
    {"cut in the meta group", "CT_small.dcm", QX_ERR_UNEXPECTED_END,
     "File meta information ends 16 bytes before its group length says"},
    {"cut after a header in the meta group", "CT_small.dcm", QX_ERR_UNEXPECTED_END,
     "Error with tag (0002,0016)"},
};

// pydicom judges what is read; the damaged ones, which DCMTK and GDCM refuse as well, are refused.
TEST_F(RealFiles, VariantsAreReadAsOtherReadersReadThem) {
  for (const Variant& variant : kVariants) {
    SCOPED_TRACE(std::string(variant.kind) + " of " + variant.original);
    const std::filesystem::path original = kSamples / "test_files" / variant.original;
    runProgram(script("variants.py") + " '" + variant.kind + "' '" + original.string() +
               "' variant");
    const std::string file = readFile("variant");
    clearLog();
    const int32_t id = createEmptyFile();
    EXPECT_EQ(readInto(id, file), variant.status);
    if (variant.logLine) {
      EXPECT_THAT(logLines(), HasLine(variant.logLine));
    }
    if (variant.status != QX_OK) continue;
    std::vector<std::string> copies = {written(id), written(opened(file, {2}))};
    ASSERT_OK(QX_Set_Message_Transfer_Syntax(id, EXPLICIT_LITTLE_ENDIAN));
    copies.push_back(written(id));
    expectSameContent("variant", copies);
    EXPECT_THAT(runProgram("dcmdump copy0 copy1 copy2"),
                testing::Not(testing::HasSubstr("not in ascending tag order")));
  }
}

// Pixel data that is read though it is no encapsulated data, which its syntax says it is, cannot
// be written so, with undefined length: no reader could find its end. Every writer refuses it.
TEST_F(RealFiles, PixelDataThatIsNoEncapsulatedDataIsNotWrittenSo) {
  const std::pair<const char*, const char*> variants[] = {
      {"native pixels under a JPEG-LS label", "MR_small.dcm"},
      {"cut before the sequence delimiter", "MR_small_jpeg_ls_lossless.dcm"},
  };
  for (const auto& [kind, original] : variants) {
    SCOPED_TRACE(kind);
    runProgram(script("variants.py") + " '" + kind + "' '" +
               (kSamples / "test_files" / original).string() + "' variant");
    const int32_t id = opened(readFile("variant"));
    int32_t copy = -1;
    ASSERT_OK(QX_Duplicate_Message(id, &copy, JPEG_LS_LOSSLESS, nullptr, nullptr));
    for (const int32_t object : {id, copy}) {
      clearLog();
      MemorySink sink;
      uint32_t length = 0;
      EXPECT_EQ(QX_Write_File(object, 0, &sink, MemorySink::writeFile), QX_ERR_INVALID_VALUE);
      EXPECT_EQ(QX_Message_To_Stream(object, 0, UINT32_MAX, JPEG_LS_LOSSLESS, &sink,
                                     MemorySink::writeStream),
                QX_ERR_INVALID_VALUE);
      // The file's length gives every failure of its data set as this.
      EXPECT_EQ(QX_Get_File_Length(object, &length), QX_ERR_SYSTEM);
      EXPECT_THAT(logLines(), HasLine("cannot be written with undefined length: it is no "
                                      "encapsulated data"));
    }
  }
}

// A number of invalid length, as ALLOW_INVALID_LENGTH_FOR_VR reads it, keeps its stray byte in
// every syntax, where DCMTK reads it as it reads the original: 9174\11899\7897\63.
TEST_F(RealFiles, ANumberOfInvalidLengthIsWrittenAsDcmtkReadsIt) {
  ASSERT_OK(QX_Set_Bool_Config_Value(ALLOW_INVALID_LENGTH_FOR_VR, 1));
  const std::string original =
      fileHeader(kExplicitUid) + element(0x00189442, "SS", "\xD6\x23\x7B\x2E\xD9\x1E\x3F");
  writeFile("original", original);
  const int32_t id = opened(original);
  std::string names = " original";
  for (const QX_TRANSFER_SYNTAX syntax : kNativeSyntaxes) {
    ASSERT_OK(QX_Set_Message_Transfer_Syntax(id, syntax));
    names += " copy" + std::to_string(syntax);
    writeFile("copy" + std::to_string(syntax), written(id));
  }
  // One line for each file, all alike but for the length, which a copy pads to even.
  const std::string dump = runProgram("dcmdump -q" + names + " | grep -o '^(0018,9442) SS [^ ]*'");
  std::string expected;
  for (size_t file = 0; file <= std::size(kNativeSyntaxes); ++file) {
    expected += "(0018,9442) SS 9174\\11899\\7897\\63\n";
  }
  EXPECT_EQ(dump, expected);
}

TEST_F(RealFiles, DamagedOnesAreRefused) {
  for (const auto& [name, status] : kRefused) {
    EXPECT_EQ(readInto(createEmptyFile(), sample(name)), status) << name;
  }
}

// pydicom follows the offsets when it reads a DICOMDIR.
TEST_F(RealFiles, DirectoriesKeepTheirTree) {
  for (const std::string variant : {"", "-implicit", "-bigEnd", "-reordered"}) {
    const std::string name = "test_files/dicomdirtests/DICOMDIR" + variant;
    std::vector<std::string> copies;
    for (const bool keepsBytes : {false, true}) {
      ASSERT_OK(QX_Set_Bool_Config_Value(DICOMDIR_STREAM_STORAGE, keepsBytes));
      const int32_t id = createDicomdir();
      ASSERT_OK(readInto(id, sample(name)));
      uint32_t count = 0;
      EXPECT_OK(QX_Dir_Root_Count(id, &count));
      EXPECT_EQ(count, 52U);
      copies.push_back(written(id));
    }
    expectSameContent(kSamples / name, copies);
  }
}

}  // namespace
}  // namespace quexon::test
