// Real files are read and written again, and DCMTK and pydicom judge the copies.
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
    runProgram("dcmdump -q" + names);
    runProgram("/usr/bin/python3 -B '" + (sourceDir() / "tests/interop/same_content.py").string() +
               "' '" + original.string() + "'" + names);
  }
};

class RealFile : public RealFiles, public testing::WithParamInterface<const char*> {};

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

INSTANTIATE_TEST_SUITE_P(
    Pydicom, RealFile,
    testing::Values("test_files/CT_small.dcm", "test_files/MR_small_implicit.dcm",
                    "test_files/ExplVR_BigEnd.dcm", "test_files/liver_expb_1frame.dcm",
                    "test_files/test-SR.dcm", "test_files/priv_SQ.dcm",
                    "test_files/SC_rgb_small_odd.dcm", "test_files/SC_rgb_rle_2frame.dcm",
                    "test_files/JPEG2000-embedded-sequence-delimiter.dcm",
                    // A checksum follows its deflate stream.
                    "test_files/image_dfl.dcm", "charset_files/chrH32.dcm"));

TEST_F(RealFiles, AFileThatDcmtkDeflatedIsRead) {
  const std::filesystem::path original = kSamples / "test_files/CT_small.dcm";
  runProgram("dcmconv +td " + original.string() + " deflated");
  expectSameContent("deflated", {written(opened(readFile("deflated"))),
                                 written(opened(readFile("deflated"), {6}))});
}

TEST_F(RealFiles, DamagedOnesAreRefused) {
  const std::pair<const char*, QXStatus> cases[] = {{"MR_truncated.dcm", QX_ERR_UNEXPECTED_END},
                                                    {"rtstruct.dcm", QX_ERR_NOT_A_DICOM_FILE}};
  for (const auto& [name, status] : cases) {
    EXPECT_EQ(readInto(createEmptyFile(), sample(std::string("test_files/") + name)), status)
        << name;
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
