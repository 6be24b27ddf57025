// Every export of the library, called as a careless application would: before initialization, and
// after it with null pointers, and with dead IDs and odd numbers. Each must answer, never crash.
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "support/library_test.h"

namespace quexon::test {
namespace {

// A number that names no object, application, association or port, and fits no enumeration.
constexpr uint32_t kDead = 70000;

// Pointer arguments point into this, so that the checks of IDs and numbers are reached; it is
// large enough for any size that kDead sets.
alignas(16) unsigned char scratch[1 << 20];

enum class Round { Zeros, DeadIds };

template <class T>
T argument(Round round) {
  if (round == Round::Zeros) return T{};
  if constexpr (std::is_pointer_v<T>) {
    using Pointee = std::remove_cv_t<std::remove_pointer_t<T>>;
    if constexpr (std::is_function_v<Pointee>) {
      return nullptr;  // A callback cannot be forged.
    } else {
      return reinterpret_cast<T>(scratch);
    }
  } else if constexpr (std::is_enum_v<T>) {
    return static_cast<T>(kDead);
  } else if constexpr (std::is_floating_point_v<T>) {
    return T{};
  } else {
    return static_cast<T>(kDead);
  }
}

/// What a call answered: a status, or whether a text or pointer came back.
struct Answer {
  bool isStatus = false;
  QXStatus status{};
};

template <class R, class... A, class Function>
Answer callWith(Function* function, Round round) {
  std::memset(scratch, 0, sizeof scratch);
  if constexpr (std::is_void_v<R>) {
    function(argument<A>(round)...);
    return {};
  } else if constexpr (std::is_same_v<R, QXStatus>) {
    return {true, function(argument<A>(round)...)};
  } else {
    static_cast<void>(function(argument<A>(round)...));
    return {};
  }
}

/// The result and argument types of an export, whichever its calling convention.
template <class Function>
struct Signature;

template <class R, class... A>
struct Signature<R(A...)> {
  static Answer call(R (*function)(A...), Round round) {
    return callWith<R, A...>(function, round);
  }
};

#if defined(_WIN32) && !defined(_WIN64)
template <class R, class... A>
struct Signature<R __stdcall(A...)> {
  static Answer call(R(__stdcall* function)(A...), Round round) {
    return callWith<R, A...>(function, round);
  }
};
#endif

template <class Function>
Answer call(Function* function, Round round) {
  return Signature<Function>::call(function, round);
}

struct Export {
  const char* name;
  Answer (*call)(Round);
};

// Initialization, reset and release come without a call here: they change the state of the whole
// library and have tests of their own. The log functions take a format, so they get a harmless one.
#define QUEXON_EXPORT(name) {#name, [](Round round) { return call(&name, round); }},
#define QUEXON_LIFECYCLE(name) {#name, nullptr},
const Export kExports[] = {
#include "every_export.inc"
};

// The calls that work without the library, as the public headers say of each, and those that
// check some arguments first.
const std::set<std::string> kWithoutLibrary = {
    "QX_Error_Message", "QX_Get_Version_String", "QX_Get_Quexon_Service_From_UID",
    "QX_Set_Log_Prefix", "QX_Set_HalvoINI", "QX_Set_Library_Exception_Handler",
    "QX_Release_Library_Exception_Handler", "QX_Standard_Compressor", "QX_Standard_Decompressor",
    "QX_RLE_Compressor", "QX_RLE_Decompressor", "QX_Byte_To_Unicode", "QX_Unicode_To_Byte",
    "QX_Enable_Unicode_Conversion", "QX_Message_To_Json", "QX_Json_To_Message", "QX_List_Message",
    "QX_List_File", "QX_List_Item", "QX_Register_MemoryLog_Function",
    "QX_Register_Enhanced_MemoryLog_Function", "QX_Set_Exception",
    // A null text or an enumeration out of range answers before the library is asked.
    "QX_SRH_Add_CODE_Child", "QX_SRH_Add_COMPOSITE_Child", "QX_SRH_Add_SCOORD3D_Child",
    "QX_SRH_Create_CODE_Node", "QX_SRH_Create_COMPOSITE_Node", "QX_SRH_Create_SCOORD3D_Node",
    "QX_SRH_Set_IMAGE_Frames", "QX_SRH_Set_WAVEFORM_Channels"};

// Calls that take no ID and, given a time-out, listen on the default port for as long.
const std::set<std::string> kOpenPorts = {"QX_Wait_For_Connection", "QX_Get_Listen_Socket"};

class EveryExport : public LibraryFixture {
 protected:
  /// Calls each export in the round, and gives the names of those that answered `status`.
  std::set<std::string> answering(Round round, QXStatus status) {
    std::set<std::string> names;
    for (const Export& entry : kExports) {
      if (!entry.call) continue;
      if (round == Round::DeadIds && kOpenPorts.count(entry.name)) continue;
      SCOPED_TRACE(entry.name);
      const Answer answer = entry.call(round);
      if (answer.isStatus && answer.status == status) names.insert(entry.name);
    }
    QXlog(0, "%s", "a line at no level");
    QXlog_Function("EveryExport", 0, "%s", "a line at no level");
    return names;
  }
};

TEST_F(EveryExport, IsCalledHere) {
  // The list comes from the version script, so a new export is called without a change here.
  EXPECT_GT(std::size(kExports), 400U);
  std::set<std::string> names;
  for (const Export& entry : kExports) names.insert(entry.name);
  for (const std::string& name : kWithoutLibrary) EXPECT_TRUE(names.count(name)) << name;
}

TEST_F(EveryExport, AnswersBeforeInitializationThatTheLibraryIsNotStarted) {
  const std::set<std::string> refused = answering(Round::Zeros, QX_ERR_NOT_INITIALIZED);
  std::vector<std::string> unchecked;
  for (const Export& entry : kExports) {
    if (!entry.call || refused.count(entry.name) || kWithoutLibrary.count(entry.name)) continue;
    const std::string name = entry.name;
    if (name.rfind("QXI_", 0) == 0) continue;  // Helpers make no such check, but for four.
    unchecked.push_back(name);
  }
  EXPECT_THAT(unchecked, testing::IsEmpty());
  for (const char* helper : {"QXI_AddPrivateBlockTag", "QXI_SetItemReference",
                             "QXI_GetStreamLength", "QXI_Memory_Usage"}) {
    EXPECT_TRUE(refused.count(helper)) << helper;
  }
}

TEST_F(EveryExport, AnswersNullPointersAndDeadIdsWithAStatus) {
  ASSERT_OK(initialize());
  for (Round round : {Round::Zeros, Round::DeadIds}) answering(round, QX_OK);
  // Some calls took nothing and made something (an empty message, an application): release gives
  // it all back, and the library starts again.
  ASSERT_OK(QX_Library_Release());
  ASSERT_OK(initialize());
}

}  // namespace
}  // namespace quexon::test
