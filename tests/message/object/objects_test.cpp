/*
 * Exercises the objects behind the public calls: how messages and items are opened, shared,
 * emptied and freed, how attributes are kept in tag order, and how private blocks get their
 * elements. Items are tied to the sequences that hold them by a reference count, which decides
 * when they go. The tests check results through the API itself, by status, tags, texts and log
 * lines. Several assert exact IDs or elements, so their calls depend on the order in which they
 * are made.
 */
#include <cstdlib>
#include <thread>

#include "support/streams.h"
#include "support/values.h"

namespace quexon::test {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;

constexpr uint32_t kSequence = QX_ATT_REFERENCED_IMAGE_SEQUENCE;
constexpr char kService[] = "STANDARD_SEC_CAPTURE";

using Objects = FixtureDataTest;

TEST_F(Objects, OpenWithAndWithoutADefinition) {
  int32_t id = 0;
  EXPECT_EQ(QX_Open_Message(&id, kService, 0x0002), QX_ERR_COMMAND);
  // A failed open overwrites the caller's ID with -1, so a stale ID cannot be used by mistake.
  EXPECT_EQ(id, -1);

  // An unknown service still opens, with a general set of 24 attributes, and accepts Window Center
  // without its being added first. The failed open before it used up no ID, hence 100.
  ASSERT_OK(QX_Open_Message(&id, "UNHEARD_OF", C_STORE_RQ));
  EXPECT_EQ(id, 100);
  EXPECT_EQ(tagsOf(id).size(), 24U);
  EXPECT_OK(QX_Set_Value_From_String(id, QX_ATT_WINDOW_CENTER, "40"));

  ASSERT_OK(QX_Open_Message(&id, kService, C_STORE_RQ));
  // The bracketed number stands for a status in place of a text: 4017 for an attribute that is
  // present without a value, against 4043 for one that was deleted.
  EXPECT_EQ(textOf(id, QX_ATT_MODALITY), "<4017>") << "default values are not copied";
  // With a known service, an attribute outside its definition is refused until it has been added
  // explicitly.
  EXPECT_EQ(QX_Set_Value_From_String(id, QX_ATT_WINDOW_CENTER, "40"), QX_ERR_TAG);
  EXPECT_OK(QX_Add_Standard_Attribute(id, QX_ATT_WINDOW_CENTER));
  EXPECT_OK(QX_Set_Value_From_String(id, QX_ATT_WINDOW_CENTER, "40"));
  EXPECT_OK(QX_Set_Value_From_Int(id, 0x60020010, 512)) << "modelled on group 6000";

  const char* service = nullptr;
  uint16_t command = 0;
  ASSERT_OK(QX_Get_Message_Service(openEmptyMessage(), &service, &command));
  EXPECT_STREQ(service, "MOUSE");
  // 0xFFFF is the command reported for a message on which none was set.
  EXPECT_EQ(command, 0xFFFF);
  ASSERT_OK(QX_Set_Service_Command(id, "TEST_FIND", C_FIND_RSP));
  ASSERT_OK(QX_Get_Message_Service(id, &service, &command));
  EXPECT_STREQ(service, "TEST_FIND");
  EXPECT_EQ(command, C_FIND_RSP);
  EXPECT_EQ(QX_Get_Message_Service(openEmptyItem(), &service, &command), QX_ERR_MESSAGE_ID);
}

TEST_F(Objects, AnItemLivesUntilItsLastSequenceGoes) {
  int32_t first = openEmptyMessage();
  int32_t second = openEmptyMessage();
  const int32_t item = addItem(first, kSequence);
  // Setting the item's ID as a value in a second message adds a second reference to the same item;
  // nothing is copied.
  ASSERT_OK(QX_Set_Value_From_Int(second, kSequence, item));

  int32_t handle = item;
  // Freeing an item that is still referenced succeeds and clears the caller's handle, but the item
  // stays open until its holders go.
  EXPECT_OK(QX_Free_Item(&handle));
  EXPECT_EQ(handle, -1);
  EXPECT_OK(QX_Free_Message(&first));
  EXPECT_TRUE(isOpen(item));
  EXPECT_OK(QX_Free_Item(&second)) << "either call frees any kind";
  EXPECT_FALSE(isOpen(item));
  // The handle is -1 by now. Which error comes back depends on the call used, though either call
  // frees both kinds.
  EXPECT_EQ(QX_Free_Message(&first), QX_ERR_MESSAGE_ID);
  EXPECT_EQ(QX_Free_Item(&first), QX_ERR_ITEM_ID);
}

TEST_F(Objects, AReplacedItemIsFreedOnlyOnRequest) {
  const int32_t message = openEmptyMessage();
  for (const bool release : {false, true}) {
    ASSERT_OK(QX_Set_Bool_Config_Value(RELEASE_SQ_ITEMS, release));
    const int32_t item = addItem(message, kSequence);
    // Setting NULL drops the sequence's only reference to the item. With RELEASE_SQ_ITEMS off the
    // item stays open under its ID, and the caller has to free it.
    ASSERT_OK(QX_Set_Value_To_NULL(message, kSequence));
    EXPECT_EQ(isOpen(item), !release);
  }
}

TEST_F(Objects, AnItemFreedByForceLeavesNoDanglingValue) {
  for (const bool eliminate : {false, true}) {
    ASSERT_OK(QX_Set_Bool_Config_Value(ELIMINATE_ITEM_REFERENCES, eliminate));
    const int32_t holders[] = {openEmptyMessage(), openEmptyMessage()};
    int32_t item = openEmptyItem();
    const int32_t other = openEmptyItem();
    for (const int32_t holder : holders) {
      setTexts(holder, kSequence, {std::to_string(item), std::to_string(other)});
    }
    // Both holders still refer to the item, which would normally keep it open. Changing its
    // reference count from outside is what lets the next free really remove it.
    ASSERT_OK(QXI_SetItemReference(QXI_msgObjPtr(item), -2));
    ASSERT_OK(QX_Free_Item(&item));
    for (const int32_t holder : holders) {
      std::vector<std::string> expected{std::to_string(other)};
      // Without elimination, an empty value keeps the place of the freed item, so the other item
      // remains the second value. With it the list closes up and the other item becomes the only
      // value.
      if (!eliminate) expected.insert(expected.begin(), "");
      EXPECT_EQ(textsOf(holder, kSequence), expected);
    }
  }
}

TEST_F(Objects, AnItemCannotComeToContainItself) {
  const int32_t outer = openEmptyItem();
  // This makes a chain of three: outer holds a middle item, which holds inner. Putting inner or
  // outer into inner would close a loop, in which a walk down the sequences has no end and the
  // references keep each other alive.
  const int32_t inner = addItem(addItem(outer, kSequence), kSequence);
  EXPECT_EQ(QX_Set_Value_From_Int(inner, kSequence, inner), QX_ERR_INVALID_VALUE);
  EXPECT_EQ(QX_Set_Value_From_Int(inner, kSequence, outer), QX_ERR_INVALID_VALUE);
  // A message is refused as a sequence value even though no loop would arise.
  EXPECT_EQ(QX_Set_Value_From_Int(inner, kSequence, openEmptyMessage()), QX_ERR_INVALID_VALUE);
}

TEST_F(Objects, AnyDepthOfNestingIsListedAndFreed) {
  int32_t message = openEmptyMessage();
  int32_t innermost = message;
  // At 50000 levels, a listing or a free that called itself once per level could run out of stack.
  // The check on the innermost item shows that the free reached the bottom.
  for (int depth = 0; depth < 50000; ++depth) innermost = addItem(innermost, kSequence);
  QX_List_Message(message, "listing.txt");
  ASSERT_OK(QX_Free_Message(&message));
  EXPECT_FALSE(isOpen(innermost));
}

// Freed in the reverse of the order in which a decoder took them, the records of a deep chain go
// to the next decoding in the same order, which then finds them in the caches.
TEST_F(Objects, ADeepChainGivesItsRecordsBackInTheOrderThatTheyCame) {
  // The test compares addresses, and the heap promises nothing about the order in which it hands
  // them out again.
  if (std::getenv("QX3_MALLOC")) GTEST_SKIP() << "The records come from the heap.";
  constexpr int kDepth = 200;
  int32_t message = openEmptyMessage();
  for (int32_t innermost = message, depth = 0; depth < kDepth; ++depth) {
    innermost = addItem(innermost, kSequence);
  }
  const std::string stream = encoded(message);
  ASSERT_OK(QX_Free_Message(&message));
  const auto readAndFree = [&] {
    int32_t read = decoded(stream);
    std::vector<const QXMsgObj*> records;
    // The message and its 200 items are looked up as 201 consecutive IDs, so this relies on the
    // decoder numbering them without gaps. The addresses are noted before the free and afterwards
    // only compared, never followed.
    for (int32_t id = read; id <= read + kDepth; ++id) records.push_back(QXI_msgObjPtr(id));
    EXPECT_OK(QX_Free_Message(&read));
    return records;
  };
  const std::vector<const QXMsgObj*> first = readAndFree();
  // An ID that was not open would give a null pointer, and two lists of nulls would compare equal
  // without proving anything.
  ASSERT_THAT(first, Not(Contains(nullptr)));
  EXPECT_EQ(readAndFree(), first);
}

TEST_F(Objects, EmptyingKeepsTheAttributesButForCreators) {
  const int32_t message = openEmptyMessage();
  const int32_t item = addItem(message, kSequence);
  ASSERT_OK(QX_Add_Private_Attribute(message, "QUEXON TEST", 0x0009, 0x01, QX_VR_LO));
  // Emptying is stricter than freeing: the call for items does not accept a message.
  EXPECT_EQ(QX_Empty_Item(message), QX_ERR_ITEM_ID);

  // With the option off, the creator element at 0009,0010 keeps its text, while the sequence loses
  // its value and its item is freed.
  ASSERT_OK(QX_Set_Bool_Config_Value(EMPTY_PRIVATE_CREATOR_CODES, false));
  ASSERT_OK(QX_Empty_Message(message));
  EXPECT_FALSE(isOpen(item));
  EXPECT_EQ(textOf(message, 0x00090010), "QUEXON TEST");

  ASSERT_OK(QX_Set_Bool_Config_Value(EMPTY_PRIVATE_CREATOR_CODES, true));
  ASSERT_OK(QX_Empty_Message(message));
  // With the option on, the creator element is removed altogether, whereas 0009,1001 stays as an
  // attribute without its creator.
  EXPECT_THAT(tagsOf(message), ElementsAre(kSequence, 0x00091001));
}

TEST_F(Objects, TheirLifeIsTraced) {
  ASSERT_OK(QX_Set_Log_Destination(T1_MESSAGE, QX_LOG_TO_MEMORY));
  ASSERT_OK(QX_Set_Bool_Config_Value(MSG_FILE_ITEM_OBJ_TRACE, true));
  int32_t message = openEmptyMessage();
  int32_t item = addItem(message, kSequence);
  ASSERT_OK(QX_Free_Item(&item));
  ASSERT_OK(QX_Free_Message(&message));
  using testing::EndsWith;
  // The list must match exactly, line by line. The early free of the item is only noted as
  // refused; freeing the message then takes the count to 0, and the item is gone before its
  // message is.
  EXPECT_THAT(logLines(),
              ElementsAre(EndsWith("MESSAGE 100 was created"), EndsWith("ITEM 101 was created"),
                          EndsWith("ITEM 101 has 1 references"),
                          EndsWith("Item 101 was not freed because a message is referencing it."),
                          EndsWith("ITEM 101 has 0 references"), EndsWith("ITEM 101 was freed"),
                          EndsWith("MESSAGE 100 was freed")));
}

TEST_F(Objects, ThreadsOpenFillAndFreeTheirOwn) {
  const int32_t shared = openEmptyItem();
  const int32_t keeper = openEmptyMessage();
  // The keeper must hold the shared item before any thread starts. Otherwise the first sharers to
  // finish could drop the last reference while the main thread is still handing the item to
  // others.
  ASSERT_OK(QX_Set_Value_From_Int(keeper, kSequence, shared));
  std::vector<std::thread> threads;
  for (int count = 0; count < 8; ++count) {
    int32_t sharer = openEmptyMessage();
    ASSERT_OK(QX_Set_Value_From_Int(sharer, kSequence, shared));
    // Each thread owns its copy of the sharer's ID, which must be mutable because the free writes
    // -1 to it. Opening goes on in the main thread while earlier threads already run, so the
    // object table is used from several at once.
    threads.emplace_back([sharer]() mutable {
      for (int round = 0; round < 200; ++round) {
        int32_t message = -1;
        EXPECT_OK(QX_Open_Message(&message, kService, C_STORE_RQ));
        setTexts(addItem(message, kSequence), QX_ATT_PATIENT_NAME, {"Doe^Jane"});
        EXPECT_OK(QX_Free_Message(&message));
      }
      EXPECT_OK(QX_Free_Message(&sharer));
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Eight references were dropped concurrently. If the count went wrong by even one too many, the
  // keeper's reference would no longer hold the item open.
  EXPECT_TRUE(isOpen(shared));
}

using Attributes = FixtureDataTest;

TEST_F(Attributes, AreAddedOnceAndWalkedInTagOrder) {
  const int32_t id = openEmptyMessage();
  EXPECT_EQ(QX_Get_First_Attribute(id, nullptr, nullptr, nullptr), QX_ERR_OBJECT_EMPTY);
  EXPECT_OK(QX_Add_Standard_Attribute(id, QX_ATT_PIXEL_DATA));
  EXPECT_EQ(QX_Add_Standard_Attribute(id, QX_ATT_PIXEL_DATA), QX_ERR_TAG_EXISTS);
  // The two ways of adding exclude each other: the standard call refuses a tag it does not know,
  // and the nonstandard call refuses one, such as Rows, that is standard.
  EXPECT_EQ(QX_Add_Standard_Attribute(id, 0x00220001), QX_ERR_TAG);
  EXPECT_EQ(QX_Add_Nonstandard_Attribute(id, QX_ATT_ROWS, QX_VR_US), QX_ERR_TAG);
  EXPECT_EQ(QX_Add_Nonstandard_Attribute(id, 0x00220001, QX_VR_CODE{31}), QX_ERR_VR_PARAMETER);
  EXPECT_OK(QX_Add_Nonstandard_Attribute(id, 0x00220001, QX_VR_US));
  // Image Type is added last but walked first, since the order follows the tags and not the
  // additions.
  setTexts(id, QX_ATT_IMAGE_TYPE, {"A", "B"});
  EXPECT_THAT(tagsOf(id), ElementsAre(QX_ATT_IMAGE_TYPE, 0x00220001, QX_ATT_PIXEL_DATA));
  EXPECT_EQ(QX_Get_Next_Attribute(id, nullptr, nullptr, nullptr), QX_END_OF_ATTRIBUTES);

  QX_VR_CODE vr{};
  uint32_t count = 0;
  uint32_t tag = 0;
  ASSERT_OK(QX_Get_Attribute_Info(id, QX_ATT_IMAGE_TYPE, &vr, &count));
  EXPECT_EQ(vr, QX_VR_CS);
  EXPECT_EQ(count, 2U);
  ASSERT_OK(QX_Delete_Attribute(id, 0x00220001));
  ASSERT_OK(QX_Get_Next_Attribute(id, &tag, nullptr, nullptr));
  EXPECT_EQ(tag, QX_ATT_IMAGE_TYPE) << "deleting the next attribute restarts the walk";
}

TEST_F(Attributes, ManyInAnyOrderStayFindable) {
  constexpr uint32_t kCount = 20011;  // a prime, so that any step visits every number
  constexpr uint32_t kFirst = 0x00220001;
  const int32_t id = openEmptyMessage();
  for (uint32_t n = 0; n < kCount; ++n) {
    // The steps scatter the additions: 0, 7919, 15838, then 3746 after wrapping round. No
    // additions in ascending order could hide a fault in sorting.
    const uint32_t number = n * 7919 % kCount;
    ASSERT_OK(QX_Add_Nonstandard_Attribute(id, kFirst + number, QX_VR_UL));
    ASSERT_OK(QX_Set_Value_From_UInt(id, kFirst + number, number));
  }
  // Both ends of the range are deleted too, 100 to 9999, which makes 9900 attributes and leaves
  // 10111. The texts are then read in a different scattered order.
  ASSERT_OK(QX_Delete_Range(id, kFirst + 100, kFirst + 9999));
  for (uint32_t n = 0; n < kCount; ++n) {
    const uint32_t number = n * 4999 % kCount;
    const bool isDeleted = number >= 100 && number <= 9999;
    ASSERT_EQ(textOf(id, kFirst + number), isDeleted ? "<4043>" : std::to_string(number));
  }
  const std::vector<uint32_t> tags = tagsOf(id);
  EXPECT_EQ(tags.size(), kCount - 9900);
  EXPECT_TRUE(std::is_sorted(tags.begin(), tags.end()));
}

TEST_F(Attributes, ARequiredOneComesBackAsItWas) {
  int32_t id = -1;
  ASSERT_OK(QX_Open_Message(&id, kService, C_STORE_RQ));
  // The service's definition requires Pixel Data. Deleting it hides it from the walk, but the
  // representation chosen here survives and returns with the attribute, although the later add
  // names none.
  ASSERT_OK(QX_Set_Value_Representation(id, QX_ATT_PIXEL_DATA, QX_VR_OB));
  ASSERT_OK(QX_Delete_Attribute(id, QX_ATT_PIXEL_DATA));
  EXPECT_THAT(tagsOf(id), Not(Contains(QX_ATT_PIXEL_DATA)));
  ASSERT_OK(QX_Add_Standard_Attribute(id, QX_ATT_PIXEL_DATA));
  QX_VR_CODE vr{};
  ASSERT_OK(QX_Get_Attribute_Info(id, QX_ATT_PIXEL_DATA, &vr, nullptr));
  EXPECT_EQ(vr, QX_VR_OB);
}

TEST_F(Attributes, ChangingTheVrKeepsEveryByte) {
  for (const char* store : {"MEM", "FILE"}) {
    SCOPED_TRACE(store);
    ASSERT_OK(QX_Set_String_Config_Value(LARGE_DATA_STORE, store));
    // The limit of 2 bytes is low enough for even these tiny blocks to count as large data, so
    // that the file store is really put to use.
    ASSERT_OK(QX_Set_Int_Config_Value(LARGE_DATA_SIZE, 2));
    const int32_t id = openEmptyMessage();
    constexpr uint32_t kTag = QX_ATT_PIXEL_DATA;
    ASSERT_OK(setBlocks(id, kTag, {"\x01\x01\x02\x01", "\xFF\xFF"}));
    EXPECT_EQ(QX_Set_Value_Representation(id, kTag, QX_VR_SQ), QX_ERR_VR_IS_ALREADY_VALID);
    ASSERT_OK(QX_Set_Value_Representation(id, kTag, QX_VR_SS));
    // The blocks of 4 and 2 bytes are cut into 16-bit values with the low byte first: 01 01 is
    // 257, 02 01 is 258 and FF FF is -1. Two blocks thus become three values.
    EXPECT_THAT(textsOf(id, kTag), ElementsAre("257", "258", "-1"));
    EXPECT_EQ(QX_Set_Value_Representation(id, kTag, QX_VR_UN), QX_ERR_VR_IS_ALREADY_VALID);
    ASSERT_OK(QX_Set_Value_Representation(id, kTag, QX_VR_OW));
    // Going back to OW joins the values into the same six bytes, though the block boundaries are
    // not compared.
    EXPECT_EQ(bytesOf(id, kTag), "\x01\x01\x02\x01\xFF\xFF");
  }
}

using PrivateBlocks = FixtureDataTest;

TEST_F(PrivateBlocks, TakeTheFirstFreeCreatorElement) {
  const int32_t id = openEmptyMessage();
  // Trailing blanks do not count but case does: "A  " finds the block of "A", while "a" gets its
  // own. Five calls therefore fill four elements, 0010 to 0013.
  for (const char* creator : {"A", "B", "C", "A  ", "a"}) {
    ASSERT_OK(QX_Add_Private_Block(id, creator, 0x0029));
  }
  ASSERT_OK(QX_Add_Private_Attribute(id, "B", 0x0029, 0x05, QX_VR_US));
  ASSERT_OK(QX_Add_Private_Attribute(id, "C", 0x0029, 0x05, QX_VR_US));
  EXPECT_EQ(QX_Add_Private_Attribute(id, "C", 0x0029, 0x05, QX_VR_US), QX_ERR_TAG_EXISTS);
  // Deleting the block removes both its creator at 0011 and its attribute 0029,1105. D then takes
  // the gap at 0011 instead of the next element after the last; C keeps 0012 and thus 0029,1205.
  ASSERT_OK(QX_Delete_Private_Block(id, "B", 0x0029));
  ASSERT_OK(QX_Add_Private_Block(id, "D", 0x0029));
  EXPECT_EQ(textOf(id, 0x00290011), "D");
  EXPECT_THAT(tagsOf(id), ElementsAre(0x00290010, 0x00290011, 0x00290012, 0x00290013, 0x00291205));

  // Creators can occupy elements 0010 to 00FF, 240 in all. Four are taken, so the 236 added here
  // fill the group.
  for (int count = 4; count < 240; ++count) {
    ASSERT_OK(QX_Add_Private_Block(id, std::to_string(count).c_str(), 0x0029));
  }
  EXPECT_EQ(QX_Add_Private_Block(id, "ONE MORE", 0x0029), QX_ERR_NO_ROOM_FOR_BLOCK);
  EXPECT_EQ(QX_Set_pValue_To_NULL(id, "ONE MORE", 0x0029, 0x01), QX_ERR_PRIVATE_CODE);
}

TEST_F(PrivateBlocks, RefuseWhatIsNotThere) {
  const int32_t id = openEmptyMessage();
  QX_VR_CODE vr{};
  uint32_t count = 0;
  // An even group cannot be private, and group 0001 is refused although it is odd.
  EXPECT_EQ(QX_Add_Private_Block(id, "A", 0x0028), QX_ERR_PRIVATE_GROUP);
  EXPECT_EQ(QX_Add_Private_Block(id, "A", 0x0001), QX_ERR_PRIVATE_GROUP);
  // The same missing block gives different errors: adding and deleting report the block, while the
  // query reports the creator code. None of these failures may leave a creator element behind.
  EXPECT_EQ(QX_Add_Private_Attribute(id, "A", 0x0029, 1, QX_VR_US), QX_ERR_PRIVATE_BLOCK_NOT_FOUND);
  EXPECT_EQ(QX_Delete_Private_Attribute(id, "A", 0x0029, 1), QX_ERR_PRIVATE_BLOCK_NOT_FOUND);
  EXPECT_EQ(QX_Get_pAttribute_Info(id, "A", 0x0029, 1, &vr, &count), QX_ERR_PRIVATE_CODE);
  EXPECT_THAT(tagsOf(id), IsEmpty());

  ASSERT_OK(QX_Add_Private_Block(id, "A", 0x0029));
  EXPECT_EQ(QX_Get_pAttribute_Info(id, "A", 0x0029, 1, &vr, &count), QX_ERR_TAG);
  // Once the block exists, reading an absent attribute reports the tag, but setting a value still
  // reports the creator code.
  EXPECT_EQ(QX_Set_pValue_From_Int(id, "A", 0x0029, 1, 7), QX_ERR_PRIVATE_CODE);
  EXPECT_EQ(QX_Get_pValue_Count(id, "A", 0x0029, 1, &count), QX_ERR_TAG);

  ASSERT_OK(QX_Set_Bool_Config_Value(ALLOW_INVALID_PRIVATE_CREATOR_CODES, false));
  // The backslash separates values in DICOM text, so it has no place in a creator code. The status
  // is general; the log names the element tried, 0011, the first free one after "A".
  EXPECT_EQ(QX_Add_Private_Block(id, "BACK\\SLASH", 0x0029), QX_ERR_SYSTEM);
  EXPECT_THAT(logLines(), HasLine("Failed to add Private Block tag 0x00290011"));
}

TEST_F(PrivateBlocks, HoldValuesUnderTheDictionarysVr) {
  const int32_t id = openEmptyMessage();
  constexpr char kCreator[] = "QUEXON TEST";
  // Another creator takes 0010 first, so the one under test gets 0011 and its attributes lie at
  // 11xx. Code that assumed the first block would fail here.
  ASSERT_OK(QX_Add_Private_Block(id, "OTHER CO", 0x0009));
  // UN is asked for, yet the values are set and read as decimal text, because the dictionary knows
  // this element under a VR of its own.
  ASSERT_OK(QX_Add_Private_Attribute(id, kCreator, 0x0009, 0x03, QX_VR_UN));
  ASSERT_OK(QX_Set_pValue_From_Double(id, kCreator, 0x0009, 0x03, 1.5));
  ASSERT_OK(QX_Set_Next_pValue_From_String(id, kCreator, 0x0009, 0x03, "-2"));
  EXPECT_THAT(textsOf(id, 0x00091103), ElementsAre("1.5", "-2"));

  char text[8];
  uint32_t length = 0;
  int16_t number = 0;
  ASSERT_OK(QX_Get_pValue(id, kCreator, 0x0009, 0x03, QX_TYPE_STRING, sizeof text, text, &length));
  // The length counts the three characters of "1.5" without a terminator.
  EXPECT_EQ(length, 3U);
  ASSERT_OK(QX_Get_Next_pValue_To_ShortInt(id, kCreator, 0x0009, 0x03, &number));
  EXPECT_EQ(number, -2);
  // Reading without "Next" goes back to the first value. The following call would find the second,
  // but a negative buffer size is treated as too small.
  ASSERT_OK(QX_Get_pValue_To_String(id, kCreator, 0x0009, 0x03, sizeof text, text));
  EXPECT_EQ(QX_Get_Next_pValue_To_String(id, kCreator, 0x0009, 0x03, -1, text),
            QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER);

  ASSERT_OK(QX_Add_Private_Attribute(id, kCreator, 0x0009, 0x05, QX_VR_UN));
  // Element 05 takes raw bytes, and the odd length of 3 comes back without padding. The text is
  // built from the length, since nothing here relies on a terminator.
  ASSERT_OK(QX_Set_pValue_From_Buffer(id, kCreator, 0x0009, 0x05, "abc", 3));
  ASSERT_OK(QX_Get_pValue_To_Buffer(id, kCreator, 0x0009, 0x05, sizeof text, text, &length));
  EXPECT_EQ(std::string(text, length), "abc");
}

TEST_F(PrivateBlocks, ANullValueMakesTheAttributeTheDictionaryKnows) {
  const int32_t id = openEmptyMessage();
  constexpr char kCreator[] = "QUEXON TEST";
  ASSERT_OK(QX_Add_Private_Block(id, "OTHER CO", 0x0009));
  ASSERT_OK(QX_Add_Private_Block(id, kCreator, 0x0009));
  // No attribute has been added before: setting NULL creates it with the dictionary's VR, DS for
  // element 03 and LO for 01. Element 7F is unknown to the dictionary and is refused, leaving
  // nothing behind.
  ASSERT_OK(QX_Set_pValue_To_NULL(id, kCreator, 0x0009, 0x03));
  ASSERT_OK(QX_Set_Next_pValue_To_NULL(id, kCreator, 0x0009, 0x01));
  EXPECT_EQ(QX_Set_pValue_To_NULL(id, kCreator, 0x0009, 0x7F), QX_ERR_TAG);

  QX_VR_CODE vr{};
  uint32_t count = 0;
  EXPECT_EQ(QX_Get_pAttribute_Info(id, kCreator, 0x0009, 0x03, &vr, &count), QX_OK);
  EXPECT_EQ(vr, QX_VR_DS);
  EXPECT_EQ(QX_Get_pAttribute_Info(id, kCreator, 0x0009, 0x01, &vr, &count), QX_OK);
  EXPECT_EQ(vr, QX_VR_LO);
  EXPECT_THAT(tagsOf(id), ElementsAre(0x00090010, 0x00090011, 0x00091101, 0x00091103));
}

}  // namespace
}  // namespace quexon::test
