"""Runs the data compiler as the build does, and reads what it wrote."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from readers import Share, read_profile

ROOT = Path(__file__).resolve().parents[2]
FIXTURE = ROOT / "tests" / "data" / "fixture"

C_STORE_RQ, C_STORE_RSP, C_FIND_RQ, N_CREATE_RQ = 0x0001, 0x8001, 0x0020, 0x0140
IMAGE_TYPE, MODALITY, PIXEL_DATA = 0x00080008, 0x00080060, 0x7FE00010


def run_compiler(data, output, hash_seed=0):
    command = [sys.executable, ROOT / "tools" / "compile_data.py", "--data", data]
    command += ["--share", output / "share", "--include", output / "include"]
    environment = {**os.environ, "PYTHONHASHSEED": str(hash_seed)}
    return subprocess.run(command, env=environment, capture_output=True, text=True)


class CompiledTest(unittest.TestCase):
    data = None

    @classmethod
    def setUpClass(cls):
        cls.output = Path(tempfile.mkdtemp())
        cls.addClassCleanup(shutil.rmtree, cls.output)
        result = run_compiler(cls.data, cls.output)
        assert result.returncode == 0, result.stderr
        cls.share = Share(cls.output / "share")

    def stored(self, service):
        return self.share.messages(service)[C_STORE_RQ]

    def item_of(self, sequence):
        return self.share.item(sequence.items[0])


class ShippedData(CompiledTest):
    data = ROOT / "data"

    def test_dictionary(self):
        for tag, expected in {
            0x00000000: ("UL", (1, 1), "Command Group Length"),
            0x00080000: ("UL", (1, 1), "Group 0008 Length"),
            IMAGE_TYPE: ("CS", (2, 255), "Image Type"),
            0x00181600: ("CS", (1, 3), "Shutter Shape"),
            0x00280106: ("US", (1, 1), "Smallest Image Pixel Value"),
            0x60003000: ("OW", (1, 1), "Overlay Data"),
            PIXEL_DATA: ("OW", (1, 1), "Pixel Data"),
            0xFFFCFFFC: ("OB", (1, 1), "Data Set Trailing Padding"),
            0x7FE00001: None,  # OV
            0xFFFEE000: None,
        }.items():
            self.assertEqual(self.share.dictionary.get((tag, "")), expected)

    def test_tag_header(self):
        header = (self.output / "include" / "quexon" / "tags.h").read_text()
        tags = dict(re.findall(r"^#define QX_ATT_([A-Z0-9_]+) 0x([0-9A-F]{8})u$", header, re.M))
        self.assertEqual(len(tags) + 1, header.count("#define"))
        for name, tag in {
            "SOP_CLASS_UID": "00080016",
            "PATIENT_NAME": "00100010",
            "OTHER_PATIENT_IDS_SEQUENCE": "00101002",
            "ACQUISITION_DATE_TIME": "0008002A",
            "NUMBER_OF_FAILED_SUBOPERATIONS": "00001022",
            "X_RAY_TUBE_CURRENT_IN_MA": "00189330",
            "VOI_LUT_SEQUENCE": "00283010",
            "THREE_D_RENDERING_TYPE": "00720520",
            "SEQUENCE_DELIMITATION_ITEM": "FFFEE0DD",
        }.items():
            self.assertEqual(tags.get(name), tag, name)

    def test_every_command_and_item_type_has_a_sound_definition(self):
        definitions = [self.share.item(name) for name in self.share.items]
        kinds = []
        for service in self.share.services:
            section, messages = self.share.section(service), self.share.messages(service)
            self.assertEqual(section["NAME"], service)
            self.assertEqual(len(messages), sum(key.startswith("COMMAND_") for key in section))
            kinds.append(section["TYPE"])
            definitions += messages.values()
        self.assertEqual((kinds.count("BASE"), kinds.count("META")), (237, 9))
        for definition in definitions:
            for tag, attribute in definition.items():
                self.assertEqual(attribute.vr, self.share.dictionary[tag, ""].vr)
                self.assertFalse(attribute.enumerated and attribute.defined)
                self.assertTrue(all(name in self.share.items for name in attribute.items))

    def test_types_and_conditions(self):
        ct = self.stored("STANDARD_CT")
        mpps = self.share.messages("PERFORMED_PROCEDURE_STEP")[N_CREATE_RQ]
        query = self.share.messages("STUDY_ROOT_QR_FIND")[C_FIND_RQ]
        groups = self.item_of(self.stored("ENHANCED_CT_IMAGE")[0x52009230])
        for case, attribute, expected in [
            ("the strictest type wins", ct[IMAGE_TYPE], ("1", "")),
            ("unless overridden", self.stored("STANDARD_SEC_CAPTURE")[MODALITY], ("3", "")),
            ("an optional module", ct[0x60003000], ("3", "")),
            ("binds its items", self.item_of(ct[0x00283010])[0x00283002], ("1", "")),
            ("a functional group", groups[0x00209111], ("3", "")),
            ("a query key", query[0x0020000D], ("3", "")),
            ("mandatory over open", mpps[0x00400253], ("1", "")),
            ("a safe condition", ct[0x00280006], ("1C", "A00280002_GREATER_THAN_1")),
            ("an unsafe condition", ct[0x00120063], ("1C", "")),
        ]:
            self.assertEqual((attribute.type, attribute.condition), expected, case)

    def test_value_lists_reject_no_legal_value(self):
        ct, sc = self.stored("STANDARD_CT"), self.stored("STANDARD_SEC_CAPTURE")
        self.assertEqual(ct[0x00280004].enumerated, {1: ["MONOCHROME1", "MONOCHROME2"]})
        self.assertEqual(
            ct[IMAGE_TYPE].defined,
            {1: ["ORIGINAL", "DERIVED"], 2: ["PRIMARY", "SECONDARY"], 3: ["AXIAL", "LOCALIZER"]},
        )
        self.assertEqual((sc[IMAGE_TYPE].enumerated, sc[IMAGE_TYPE].defined), ({}, {}))

    def test_item_names_that_applications_rely_on(self):
        ct, worklist = self.stored("STANDARD_CT"), self.share.messages("MODALITY_WORKLIST_FIND")
        content = self.share.item("SR_CONTENT")
        for sequence, names in [
            (ct[0x00081140], ["REFERENCED_IMAGE"]),
            (ct[0x00081032], ["CODE_SEQUENCE_MACRO"]),
            (ct[0x00101002], ["OTHER_PATIENT_IDS"]),
            (worklist[C_FIND_RQ][0x00400100], ["SCHEDULED_PROCEDURE_STEP"]),
            (self.stored("STANDARD_COMPREHENSIVE_SR")[0x0040A730], ["SR_CONTENT"]),
            (content[0x0040A730], ["SR_CONTENT"]),
            (content[0x0040A043], ["CONCEPT_NAME_CODE_SEQUENCE", "CODE_SEQUENCE_MACRO"]),
            (content[0x00081199], ["REF_IMAGE", "REF_SOP", "SOURCE_WAVEFORM"]),
        ]:
            self.assertEqual(sequence.items, names)

    def test_definitions_hold_what_the_library_sets(self):
        directory = self.stored("DICOMDIR")
        records = directory[0x00041220].items
        self.assertCountEqual(records, [n for n in self.share.items if n.startswith("DIR_REC_")])
        required = dict.fromkeys(
            records,
            "00041400 00041410 00041420 00041430 00041432 00041500 00041504 00041510 00041511 "
            "00041512",
        )
        required["DIR_REC_MRDR"] += " 00041600"
        required |= {
            "SR_CONTENT": "00081199 0040A010 0040A040 0040A043 0040A050 0040A120 0040A121 0040A122 "
            "0040A123 0040A124 0040A130 0040A132 0040A138 0040A13A 0040A160 0040A168 0040A300 "
            "0040A301 0040A504 0040A730 0040DB73 00700022 00700023 30060024",
            "MEASURED_VALUE": "004008EA 0040A30A",
            "MEASURING_UNITS": "00080100 00080102 00080104",
            "REF_IMAGE": "00081150 00081155 00081160",
            "SOURCE_WAVEFORM": "00081150 00081155 0040A0B0",
            "CONTENT_TEMPLATE": "00080105 0040DB00",
        }
        for name, tags in required.items():
            missing = {int(tag, 16) for tag in tags.split()} - self.share.item(name).keys()
            self.assertFalse(missing, name)

    def test_lists_of_the_applications_profile_are_complete(self):
        profile = read_profile(self.output / "share" / "applications.pro", 80)
        member_keys = {"SERVICES_SUPPORTED": "SERVICE", "SYNTAXES_SUPPORTED": "SYNTAX"}
        for name, section in profile.items():
            first_key, count = next(iter(section.items()))
            member = member_keys.get(first_key)
            if member:
                numbered = [key for key in section if re.fullmatch(rf"{member}_\d+", key)]
                self.assertEqual(numbered, [f"{member}_{n + 1}" for n in range(int(count))], name)
            for key, value in section.items():
                if "_LIST" in key:
                    self.assertIn(value, profile)
                elif key.startswith("SERVICE_"):
                    self.assertIn(value, self.share.services)

    def test_a_second_run_changes_nothing(self):
        header = self.output / "include" / "quexon" / "tags.h"
        os.utime(header, (0, 0))
        before = {path: path.read_bytes() for path in (self.output / "share").iterdir()}
        self.assertEqual(run_compiler(self.data, self.output, hash_seed=1).returncode, 0)
        self.assertEqual([path for path in before if path.read_bytes() != before[path]], [])
        self.assertEqual(header.stat().st_mtime, 0)


class Fixture(CompiledTest):
    data = FIXTURE

    def test_private_attributes(self):
        self.assertEqual(self.share.dictionary[0x00090001, "QUEXON TEST"].vr, "LO")
        self.assertEqual(self.share.dictionary[0x00090001, "OTHER CO"].vr, "SH")
        attribute = self.stored("STANDARD_SEC_CAPTURE")[0x00091002]
        self.assertEqual((attribute.vr, attribute.creator), ("US", "QUEXON TEST"))

    def test_values_and_meta_services(self):
        image = self.stored("STANDARD_SEC_CAPTURE")
        self.assertEqual(image[IMAGE_TYPE].defaults, ["ORIGINAL", "PRIMARY"])
        self.assertEqual(image[0x00280009].enumerated, {1: [str(0x00181063)]})
        self.assertEqual(self.share.messages("STANDARD_SEC_CAPTURE")[C_STORE_RSP], {})
        meta = self.share.section("TEST_META")
        self.assertEqual(self.share.profile[meta["SOP_CLASS_2"].zfill(4)]["NAME"], "TEST_FIND")

    def test_a_faulty_row_is_named_and_nothing_is_written(self):
        for table, row, complaint in [
            ("conditions", "module\timage\t\t00080005\tMY_GUESS", "no condition MY_GUESS"),
            ("modules", "image\t\t00200013\t\t2", "not in the dictionary"),
            ("modules", "image\t00081140\t\tnowhere", "unknown macro"),
            ("modules", "image\t00280010\t00081150\t\t1", "not a sequence"),
            ("modules", "overlay\t\t00280010\t\t1\tMANY", "not a list of integers"),
            ("attributes", "00100010\tPN\t1\tName\tName", "listed twice"),
            ("attributes", "0013xx01\tLO\t1\t\tNobody's", "need a creator"),
            ("messages", "STANDARD_ECHO\tC_FIND_RQ\ttest-find", "has the command"),
        ]:
            with self.subTest(row), tempfile.TemporaryDirectory() as folder:
                data = shutil.copytree(FIXTURE, Path(folder) / "data")
                with open(data / f"{table}.tsv", "a") as file:
                    print(row, file=file)
                result = run_compiler(data, Path(folder))
                self.assertEqual(result.returncode, 1)
                self.assertRegex(result.stderr, rf"{table}\.tsv:\d+: .*{complaint}")
                self.assertEqual(os.listdir(folder), ["data"])
