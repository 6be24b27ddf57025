/*
 * Compares the directories that the library reads and writes with what pydicom and DCMTK find in
 * them. A directory is turned into a text of nested records, such as PATIENT x(STUDY y), so that
 * the trees of different readers compare as strings. One group of tests starts from directories
 * that peers made and walks, updates or copies them; the other builds or changes directories with
 * the library and hands them to the peers. The peers work on files, so an object has to be written
 * or updated before they are asked about it.
 */
#include <functional>
#include <regex>

#include "support/directories.h"
#include "support/encoded.h"
#include "support/programs.h"
#include "support/streams.h"
#include "support/values.h"

namespace quexon::test {
namespace {

// Ends in a slash, because the tests append file names to it directly.
const std::string kFileSet =
    "/usr/lib/python3/dist-packages/pydicom/data/test_files/dicomdirtests/";

/// One to a line, for several paths.
std::string treeOfPydicom(const std::string& paths) {
  // The paths go to the command line as they are, so a caller must quote a name that contains
  // spaces.
  return runProgram(script("directory_tree.py") + " " + paths);
}

/// The types in a text, in their order.
std::string typesIn(const std::string& text) {
  // The space after the type is part of the match and so separates the results: PATIENT x(STUDY y)
  // gives "PATIENT STUDY ". Records of other types are passed over.
  const std::regex type("(PATIENT|STUDY|SERIES|IMAGE) ");
  std::string types;
  for (std::sregex_iterator at(text.begin(), text.end(), type), end; at != end; ++at) {
    types += at->str();
  }
  return types;
}

/// The tree of a file that we wrote, which both peers must find too.
std::string treeForAll(const std::string& path) {
  const std::string tree = treeOfFile(path);
  EXPECT_EQ(treeOfPydicom(path), tree);
  // The text of dcdirdmp is laid out differently, so it is compared by the order of its record
  // types, not by names or nesting.
  EXPECT_EQ(typesIn(runProgram("dcdirdmp " + path)), typesIn(tree));
  return tree;
}

using DirectoriesOfPeers = LibraryTest;

TEST_F(DirectoriesOfPeers, AreWalkedAndUpdated) {
  runProgram("mkdir IMAGES && cp -r " + kFileSet + "[0-9]* IMAGES/");
  for (const std::string& command :
       {std::string("dcmmkdir +r +I IMAGES"), std::string("dcmmkdir +r +I -e +g IMAGES"),
        std::string("gdcmgendir -r -i IMAGES -o DICOMDIR"),
        "cp " + kFileSet + "DICOMDIR-reordered DICOMDIR",
        "cp " + kFileSet + "DICOMDIR-implicit DICOMDIR"}) {
    SCOPED_TRACE(command);
    // The old directory goes first, so that a command cannot extend it or leave it behind as its
    // own result.
    runProgram("rm -f DICOMDIR; " + command);
    const std::string tree = treeOfFile("DICOMDIR");
    // Without this, two readers that both found nothing would agree and the test would pass.
    ASSERT_THAT(tree, testing::HasSubstr("IMAGE"));
    EXPECT_EQ(tree, treeOfPydicom("DICOMDIR"));

    int32_t directory = -1;
    ASSERT_OK(QX_DDH_Open("DICOMDIR", &directory));
    // The inner call returns the new patient, which becomes the parent of the study. The patient
    // follows the existing ones, so the expected tree is the old one with the new branch at its
    // end.
    addHandlerRecord(addHandlerRecord(directory, "PATIENT", "new"), "STUDY", "1");
    ASSERT_OK(QX_DDH_Update(directory));
    EXPECT_EQ(treeForAll("DICOMDIR"), tree + "PATIENT new(STUDY 1)");
  }
}

// Read as plain files, whose links hold the offsets of the file that was read, they are written
// again with every link at the record that it named, however the records are laid out anew.
TEST_F(DirectoriesOfPeers, KeepTheirLinksWhenWrittenAsFiles) {
  runProgram("mkdir IMAGES && cp -r " + kFileSet + "[0-9]* IMAGES/");
  runProgram("dcmmkdir +r +I -e +D undefined IMAGES && dcmmkdir +r +I +D defined IMAGES");
  const auto duplicate = [](int32_t id, QX_TRANSFER_SYNTAX syntax) {
    int32_t copy = -1;
    EXPECT_OK(QX_Duplicate_Message(id, &copy, syntax, nullptr, nullptr));
    return copy;
  };
  const auto inSyntax = [&](QX_TRANSFER_SYNTAX syntax) {
    // The syntax is captured by value, because this function is called long after the parameter of
    // inSyntax is gone.
    return [=](int32_t id) {
      EXPECT_OK(QX_Set_Message_Transfer_Syntax(id, syntax));
      return written(id);
    };
  };
  // The forms move the records to different offsets. A sequence header, for instance, takes 12
  // bytes in explicit VR and 8 in implicit, so a link copied as a bare number would miss its
  // record.
  const std::vector<std::pair<const char*, std::function<std::string(int32_t)>>> writers = {
      {"as it is", [](int32_t id) { return written(id); }},
      {"big endian", inSyntax(EXPLICIT_BIG_ENDIAN)},
      {"implicit", inSyntax(IMPLICIT_LITTLE_ENDIAN)},
      {"a copy", [&](int32_t id) { return written(duplicate(id, EXPLICIT_LITTLE_ENDIAN)); }},
      {"a copy in big endian",
       [&](int32_t id) { return written(duplicate(id, EXPLICIT_BIG_ENDIAN)); }},
  };
  for (const std::string& source : {std::string("undefined"), std::string("defined"),
                                    kFileSet + "DICOMDIR-bigEnd", kFileSet + "DICOMDIR-implicit"}) {
    SCOPED_TRACE(source);
    // The expected tree comes from pydicom's reading of the source, so an error in the library's
    // own reading cannot hide in it.
    const std::string tree = treeOfPydicom(source);
    ASSERT_THAT(tree, testing::HasSubstr("IMAGE"));
    std::string names, trees;
    for (const bool undefinedLengths : {false, true}) {
      // Undefined lengths add a delimiter of 8 bytes after an item or a sequence, which shifts the
      // records behind it once more.
      ASSERT_OK(QX_Set_Bool_Config_Value(EXPORT_UNDEFINED_LENGTH_SQ, undefinedLengths));
      for (const auto& [form, write] : writers) {
        const std::string name = std::string(form) + (undefinedLengths ? ", undefined" : "");
        // The source is opened anew for each writer, since some of them change the transfer syntax
        // of the object they are given.
        const std::string copy = write(opened(readFile(source)));
        writeFile(name, copy);
        // A copy of the copy, whose records lie elsewhere again.
        writeFile(name + " again", written(duplicate(opened(copy), IMPLICIT_LITTLE_ENDIAN)));
        // The quotes are needed because the names contain spaces, as in "a copy in big endian,
        // undefined".
        names += " '" + name + "' '" + name + " again'";
        // Two trees for the two files just written, with a line break between trees but none at
        // the end. Five writers, two kinds of length and two files each make 20 trees for a
        // source, compared in a single run of pydicom.
        trees += (trees.empty() ? "" : "\n") + tree + "\n" + tree;
      }
    }
    EXPECT_EQ(treeOfPydicom(names), trees);
    runProgram("dcmdump -q" + names);
  }
}

// A link read with another VR than UL still names a record, which the copy must find again.
TEST_F(DirectoriesOfPeers, KeepLinksReadWithAnotherVr) {
  std::string source = readFile(kFileSet + "DICOMDIR");
  // The tag and VR as explicit little endian writes them. The replacement has the same length, and
  // SL has the same header form and value size as UL, so no offset in the file moves.
  const std::string link = u16(0x0004) + u16(0x1420) + "UL";
  const size_t at = source.find(link);
  ASSERT_NE(at, std::string::npos);
  source.replace(at, link.size(), u16(0x0004) + u16(0x1420) + "SL");
  writeFile("original", source);
  const std::string tree = treeOfPydicom("original");
  // The same bytes are read in two ways, into a directory object and as a plain file, and both
  // must keep the links when written.
  int32_t directory = createDicomdir();
  ASSERT_OK(readInto(directory, source));
  writeFile("directory", written(directory));
  writeFile("file", written(opened(source)));
  EXPECT_EQ(treeForAll("directory"), tree);
  EXPECT_EQ(treeForAll("file"), tree);
}

TEST_F(DirectoriesOfPeers, VariantsAreWalkedAsPydicomWalksThem) {
  for (const char* name : {"DICOMDIR", "DICOMDIR-empty.dcm", "DICOMDIR-nopatient"}) {
    SCOPED_TRACE(name);
    const std::string path = kFileSet + name;
    EXPECT_EQ(treeOfFile(path), treeOfPydicom(path));
  }
}

// Its last record passes the end of the record sequence: only the call that reaches it fails.
TEST_F(DirectoriesOfPeers, WithARecordPastTheSequenceAreRefused) {
  const std::string path = kFileSet + "DICOMDIR-nooffset";
  int32_t directory = createDicomdir();
  EXPECT_EQ(readInto(directory, readFile(path)), QX_ERR_INVALID_VALUE);
  ASSERT_OK(QX_DDH_Open(path.c_str(), &directory));
  int32_t record = 0;
  // Each turn goes down one level and then steps along it, so the numbers are positions counted
  // from zero. The last turn ends on the sixth record of its level, whose instance number is 6. A
  // record of 0 stands for none yet, which makes the first turn start at the directory itself.
  for (const int position : {1, 3, 2, 5}) {
    ASSERT_OK(QX_DDH_Get_First_Lower_Record(record == 0 ? directory : record, &record));
    for (int next = 0; next < position; ++next) ASSERT_OK(QX_DDH_Get_Next_Record(record, &record));
  }
  EXPECT_EQ(textOf(record, QX_ATT_INSTANCE_NUMBER), "6");
  EXPECT_EQ(QX_DDH_Get_Next_Record(record, &record), QX_ERR_INVALID_VALUE);
}

TEST_F(DirectoriesOfPeers, InBigEndianAreReadWholeButNotHandled) {
  const std::string path = kFileSet + "DICOMDIR-bigEnd";
  int32_t directory = createDicomdir();
  ASSERT_OK(readInto(directory, readFile(path)));
  EXPECT_EQ(treeInMemory(directory), treeOfPydicom(path));
  // The handler functions refuse the same file that could be read whole just before.
  EXPECT_EQ(QX_DDH_Open(path.c_str(), &directory), QX_ERR_NOT_A_DICOM_FILE);
}

using OurDirectories = LibraryTest;

// Records added for classes that the standard gives a record type of its own, and for one that it
// gives none, which pydicom accepts only as a PRIVATE record that names its class.
TEST_F(OurDirectories, GiveEachClassARecordThatPeersAccept) {
  int32_t directory = -1;
  ASSERT_OK(QX_DDH_Create("DICOMDIR", "NEW", 0, &directory));
  const int32_t study = addHandlerRecord(addHandlerRecord(directory, "PATIENT", "p"), "STUDY", "s");
  setTexts(study, QX_ATT_STUDY_INSTANCE_UID, {"1.2.3"});
  const int32_t series = addHandlerRecord(study, "SERIES", "1");
  setTexts(series, QX_ATT_SERIES_INSTANCE_UID, {"1.2.3.4"});
  // In the order of the expected tree: the first class becomes an SR DOCUMENT, the second an RT
  // PLAN and the third a PRIVATE record.
  const std::string classes[] = {"1.2.840.10008.5.1.4.1.1.88.34", "1.2.840.10008.5.1.4.1.1.481.8",
                                 "1.2.840.10008.5.1.4.1.1.200.1"};
  for (const std::string& uid : classes) {
    const int32_t record = addHandlerRecord(series, uid, "1");
    setTexts(record, QX_ATT_REFERENCED_FILE_ID, {"F" + std::to_string(record)});
    setTexts(record, QX_ATT_REFERENCED_SOP_CLASS_UID_IN_FILE, {uid});
    setTexts(record, QX_ATT_REFERENCED_SOP_INSTANCE_UID_IN_FILE, {uid + ".1"});
  }
  ASSERT_OK(QX_DDH_Update(directory));
  // Siblings follow each other without a separator, hence "1RT PLAN". The comparison with dcdirdmp
  // inside covers the patient, study and series here, as typesIn knows none of the three lower
  // types.
  EXPECT_EQ(treeForAll("DICOMDIR"),
            "PATIENT p(STUDY s(SERIES 1(SR DOCUMENT 1RT PLAN 1PRIVATE 1)))");
  // The reading of pydicom's FileSet, which refuses a PRIVATE record that names no class.
  EXPECT_EQ(runProgram("/usr/bin/python3 -W ignore -c 'import sys, pydicom, pydicom.fileset; "
                       "directory = pydicom.dcmread(sys.argv[1]); "
                       "pydicom.fileset.FileSet(directory); print(*sorted(record.get("
                       "\"PrivateRecordUID\", record.DirectoryRecordType) for record in "
                       "directory.DirectoryRecordSequence))' DICOMDIR"),
            "1.2.840.10008.5.1.4.1.1.200.1 PATIENT RT PLAN SERIES SR DOCUMENT STUDY\n");
}

TEST_F(OurDirectories, AreReadByPeersAfterEachChange) {
  for (const bool withUndefinedLengths : {false, true}) {
    int32_t directory = createDicomdir();
    ASSERT_OK(readInto(directory, sampleDirectory(withUndefinedLengths)));
    int32_t root = rootEntityOf(directory);
    addRecord(directory, 0, root, "PATIENT", "0");
    ASSERT_OK(QX_Dir_Sort(directory));
    writeFile("DICOMDIR", written(directory));
    EXPECT_EQ(treeForAll("DICOMDIR"), "PATIENT 0" + std::string(kSampleTree));

    ASSERT_OK(QX_DDH_Open("DICOMDIR", &directory));
    // The patient added above still stands at position 0, so {1, 0, 0} is the first series of
    // patient a. Deleting patient 0 first would make the same path start at patient b.
    addHandlerRecord(handlerRecordAt(directory, {1, 0, 0}), "IMAGE", "3");
    ASSERT_OK(QX_DDH_Delete_Record(handlerRecordAt(directory, {0})));
    ASSERT_OK(QX_DDH_Update(directory));
    // Positions have moved up since patient 0 was deleted, so {2} is now the third of the
    // remaining patients. The directory stays open after the first update, and the second must
    // write the further changes correctly.
    ASSERT_OK(QX_DDH_Delete_Record(handlerRecordAt(directory, {2})));
    addHandlerRecord(directory, "PATIENT", "d");
    ASSERT_OK(QX_DDH_Update(directory));
    EXPECT_EQ(treeForAll("DICOMDIR"),
              "PATIENT a(STUDY s(SERIES 1(IMAGE 1IMAGE 2IMAGE 3)))PATIENT bPATIENT d");

    ASSERT_OK(QX_DDH_Create("created", "NEW", 0, &directory));
    addHandlerRecord(addHandlerRecord(directory, "PATIENT", "x"), "STUDY", "y");
    ASSERT_OK(QX_DDH_Update(directory));
    EXPECT_EQ(treeForAll("created"), "PATIENT x(STUDY y)");
  }
}

}  // namespace
}  // namespace quexon::test
