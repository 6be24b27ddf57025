/*
 * Checks the tables that give records their IDs, the lock, and library-wide objects built on first
 * use. A registry refers to records that the tests own, so a lookup is checked by comparing
 * addresses. Tests on one thread pin exact IDs and log lines, while the threaded ones look for
 * shared IDs or lost records. The last test relies on the library's reset to end the objects it
 * built.
 */
#include "foundation/registry.h"

#include <set>
#include <thread>

#include "foundation/library_state.h"
#include "support/library_test.h"

namespace quexon::test {
namespace {

using Registries = LibraryTest;

TEST_F(Registries, MessageIdsRiseAcrossFreesAndShareSlotsWithoutConfusion) {
  Registry<int, RegistryKind::Message> registry;
  // Past a million, the IDs reach the table's second branch.
  std::vector<int> records(1'200'000);
  for (size_t i = 0; i < records.size(); ++i) {
    const int32_t id = registry.add(records[i]);
    ASSERT_EQ(id, 100 + static_cast<int32_t>(i));
    // Frees 400,000 of the 1,200,000, and the IDs go on rising without filling the gaps.
    if (i % 3 == 1) registry.remove(id);
  }
  for (int32_t i = 0; i < std::ssize(records); ++i) {
    ASSERT_EQ(registry.find(100 + i), i % 3 == 1 ? nullptr : &records[i]);
  }
  size_t visited = 0;
  registry.forEach([&](int&) { ++visited; });
  EXPECT_EQ(visited, records.size() - 400'000);
  for (const int32_t id : {-5, 0, 99, INT32_MAX}) EXPECT_EQ(registry.find(id), nullptr);
  registry.remove(-1);
  EXPECT_THAT(logLines(), testing::IsEmpty());
  // ID 101 belonged to i = 1 and is already free. Unlike -1, it earns a log line.
  registry.remove(101);
  EXPECT_THAT(logLines(), HasLine("message object to free"));
}

TEST_F(Registries, StaleIdsFindNothingOnceTheirRoomServesOthers) {
  Registry<int, RegistryKind::Message> registry;
  int kept = 0;
  int passing = 0;
  const int32_t first = registry.add(kept);
  std::vector<int32_t> stale;
  for (int i = 0; i < 3'000'000; ++i) {
    const int32_t id = registry.add(passing);
    if (i % 100'000 == 0) stale.push_back(id);
    registry.remove(id);
  }
  for (const int32_t id : stale) EXPECT_EQ(registry.find(id), nullptr) << id;
  EXPECT_EQ(registry.find(first), &kept);
  size_t visited = 0;
  // A stray record would add 100, so a sum of 1 means that kept alone was seen, and once.
  registry.forEach([&](int& record) { visited += &record == &kept ? 1 : 100; });
  EXPECT_EQ(visited, 1U);
  registry.remove(stale.front());
  EXPECT_THAT(logLines(), HasLine("could not find hash bucket for message object to free"));
  // This ID was freed long ago too, but its bucket still exists, so only the object is reported
  // missing.
  registry.remove(first + 81'920);
  EXPECT_THAT(logLines(), HasLine("could not find message object to free"));
}

TEST_F(Registries, EachKindWrapsInItsOwnWay) {
  int record = 0;
  IdTable messages(RegistryKind::Message, 2'147'483'546);
  // The second constructor argument acts as the last ID given. This add yields the highest message
  // ID, 100 below INT32_MAX, and the next starts over at 100.
  EXPECT_EQ(messages.add(&record), 2'147'483'547);
  EXPECT_EQ(messages.add(&record), 100);

  IdTable applications(RegistryKind::Application);
  for (int32_t id = 1000; id <= 31'000; ++id) ASSERT_EQ(applications.add(&record), id);
  // All 30,001 IDs are held, so none is given until one is freed.
  EXPECT_EQ(applications.add(&record), kNoId);
  applications.remove(1002);
  EXPECT_EQ(applications.add(&record), 1002);

  IdTable associations(RegistryKind::Association, 30'999);
  ASSERT_EQ(associations.add(&record), 31'000);
  // ID 31,000 stays held throughout. After 30,999 the table steps over it to 31,001, and only then
  // wraps to 10,000.
  for (int32_t id = 10'000; id < 31'000; ++id) {
    ASSERT_EQ(associations.add(&record), id);
    associations.remove(id);
  }
  EXPECT_EQ(associations.add(&record), 31'001);
  EXPECT_EQ(associations.add(&record), 10'000);
}

TEST_F(Registries, ThreadsNeverShareAnId) {
  constexpr size_t kThreads = 8, kEach = 20'000;
  Registry<int32_t, RegistryKind::Message> registry;
  std::vector<int32_t> ids(kThreads * kEach);
  std::vector<std::jthread> threads;
  for (size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, own = std::span(ids).subspan(t * kEach, kEach)] {
      // Each slot is registered as the record and also receives the ID, so a find can be checked
      // against the slot's own address.
      for (int32_t& id : own) id = registry.add(id);
      for (int32_t& id : own) {
        ASSERT_EQ(registry.find(id), &id);
        registry.remove(id);
      }
    });
  }
  threads.clear();
  EXPECT_EQ(std::set(ids.begin(), ids.end()).size(), ids.size());
  registry.forEach([](int32_t& id) { ADD_FAILURE() << id; });
}

TEST_F(Registries, ThreadsThatFreeAsTheyGoKeepTheirOwnRecords) {
  constexpr size_t kThreads = 8, kRounds = 100'000;
  Registry<int32_t, RegistryKind::Message> registry;
  std::vector<int32_t> kept(kThreads);
  std::vector<std::jthread> threads;
  for (size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, &own = kept[t]] {
      int32_t passing = 0;
      for (size_t round = 0; round < kRounds; ++round) {
        const int32_t id = registry.add(passing);
        ASSERT_EQ(registry.find(id), &passing);
        if (round == kRounds / 2) {
          // Never removed, so it must outlive the remaining 49,999 rounds of adding and freeing
          // around it.
          own = registry.add(own);
          ASSERT_EQ(registry.find(own), &own);
        }
        registry.remove(id);
      }
    });
  }
  threads.clear();
  std::set<int32_t*> visited;
  registry.forEach([&](int32_t& record) { visited.insert(&record); });
  EXPECT_EQ(visited.size(), kThreads);
  for (int32_t& own : kept) EXPECT_EQ(registry.find(own), &own);
  EXPECT_THAT(logLines(), testing::IsEmpty());
}

TEST(Locks, AreReentrantAndExclusive) {
  SyncObject object;
  int counter = 0;
  std::vector<std::jthread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 5000; ++i) {
        // Locking the same object again below would hang if locks were not reentrant, and
        // releasing that inner lock must not end this one.
        const Lock outer(object);
        const int seen = counter;
        { const Lock inner(object); }
        // Yielding between the read and the write invites lost updates, which would leave counter
        // below 40,000.
        if (i % 500 == 0) std::this_thread::yield();
        counter = seen + 1;
      }
    });
  }
  threads.clear();
  EXPECT_EQ(counter, 40'000);
}

std::string events;

struct Inner {
  Inner() { events += "+inner"; }
  ~Inner() { events += "-inner"; }
};
constinit LibraryState<Inner> inner;

// Building Outer completes Inner first, so Inner must end last. The destructor writes "-orphan" if
// it is already gone.
struct Outer {
  Outer() { inner.get(); }
  ~Outer() { events += inner.ifBuilt() ? "-outer" : "-orphan"; }
};
constinit LibraryState<Outer> outer;

using LibraryStates = LibraryTest;

TEST_F(LibraryStates, AreBuiltOnceAndEndInReverseOrderAtReset) {
  std::vector<std::jthread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back([] { outer.get(); });
  threads.clear();
  ASSERT_OK(QX_Library_Reset());
  EXPECT_EQ(events, "+inner-outer-inner");
  // After the reset ifBuilt() reports null, where get() would build the object anew.
  EXPECT_EQ(outer.ifBuilt(), nullptr);
}

}  // namespace
}  // namespace quexon::test
