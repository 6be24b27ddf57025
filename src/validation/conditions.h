// The conditions of Type 1C and 2C attributes, and the few kinds of test that they are made of.
#pragma once

#include <array>
#include <concepts>
#include <limits>
#include <span>
#include <string_view>

#include "message/object/msg_obj.h"

namespace quexon {

enum class Answer : uint8_t { MustBeAbsent = 0, Required = 1, CannotTell = 2 };

enum class Outcome : uint8_t { False, True, Unreadable };

/// A question about one attribute of the object that holds the conditional attribute.
struct Test {
  enum class Kind : uint8_t {
    None,
    Exists,
    HasValues,  ///< A NULL value counts.
    HasValue,   ///< A lone NULL value does not count.
    HasSeveral,
    Begins,     ///< A value begins with one of the texts.
    AnyBegins,  ///< So does any of the values.
    Equals,     ///< The first value is the text.
    Between,    ///< The first value is an integer from low to high.
    FirstTagIs,
    AnyTagIs,
  };

  /// A longer value than the test's buffer holds is unreadable.
  static constexpr uint8_t kUsualBufferSize = 20;
  static constexpr uint8_t kLargestBufferSize = 66;

  Kind kind = Kind::None;
  Tag tag;
  const char* texts = nullptr;  ///< Alternatives are separated by '|'.
  int32_t low = 0;              ///< Also the tag that is sought.
  int32_t high = 0;
  uint8_t valueNumber = 1;
  uint8_t bufferSize = kUsualBufferSize;
  bool isNegated = false;

  // It comes before its users, as clang 14 needs it to in a constant expression.
  template <class Field>
  constexpr Test with(Field Test::*field, Field setting) const {
    Test test = *this;
    test.*field = setting;
    return test;
  }

  constexpr Test operator!() const { return with(&Test::isNegated, true); }
  constexpr Test value(uint8_t number) const { return with(&Test::valueNumber, number); }
  constexpr Test buffer(uint8_t size) const { return with(&Test::bufferSize, size); }

  Outcome run(MsgObj& object) const;
  bool holds(MsgObj& object) const { return run(object) == Outcome::True; }
};

constexpr Test exists(Tag tag) { return {Test::Kind::Exists, tag}; }
constexpr Test hasValues(Tag tag) { return {Test::Kind::HasValues, tag}; }
constexpr Test hasValue(Tag tag) { return {Test::Kind::HasValue, tag}; }
constexpr Test hasSeveral(Tag tag) { return {Test::Kind::HasSeveral, tag}; }
constexpr Test begins(Tag tag, const char* texts) { return {Test::Kind::Begins, tag, texts}; }
constexpr Test anyBegins(Tag tag, const char* texts) { return {Test::Kind::AnyBegins, tag, texts}; }
constexpr Test equals(Tag tag, const char* text) { return {Test::Kind::Equals, tag, text}; }
constexpr Test between(Tag tag, int32_t low, int32_t high) {
  return {Test::Kind::Between, tag, nullptr, low, high};
}
constexpr Test is(Tag tag, int32_t number) { return between(tag, number, number); }
constexpr Test above(Tag tag, int32_t number) {
  return between(tag, number + 1, std::numeric_limits<int32_t>::max());
}
constexpr Test firstTagIs(Tag tag, int32_t sought) {
  return {Test::Kind::FirstTagIs, tag, nullptr, sought};
}
constexpr Test anyTagIs(Tag tag, int32_t sought) {
  return {Test::Kind::AnyTagIs, tag, nullptr, sought};
}

/// The alternatives in `texts` are separated by '|'.
bool beginsWithOneOf(std::string_view value, std::string_view texts);

/// A condition that no combination of tests expresses. The tag is the conditional attribute's.
using ValidateFunction = Answer (*)(MsgObj& object, Tag tag);

/// How tests are joined into an answer.
struct Rule {
  std::array<Test, 4> tests{};
  Outcome decisive = Outcome::False;  ///< One test with this outcome decides: False for "and".
  bool readsAllFirst = false;         ///< Then an unreadable value counts even after that one.
  Answer whenTrue = Answer::Required;
  Answer whenFalse = Answer::MustBeAbsent;
  Answer whenUnreadable = Answer::CannotTell;
  ValidateFunction function = nullptr;

  constexpr Rule ifTrue(Answer answer) const { return with(&Rule::whenTrue, answer); }
  constexpr Rule ifFalse(Answer answer) const { return with(&Rule::whenFalse, answer); }
  constexpr Rule ifUnreadable(Answer answer) const { return with(&Rule::whenUnreadable, answer); }

  Answer answer(MsgObj& object, Tag tag) const;

 private:
  constexpr Rule with(Answer Rule::*field, Answer setting) const {
    Rule rule = *this;
    rule.*field = setting;
    return rule;
  }
};

constexpr Rule when(Test test) { return {{test}}; }

/// The tests run in order until one decides or is unreadable.
constexpr Rule all(std::same_as<Test> auto... tests) { return {{tests...}}; }
constexpr Rule any(std::same_as<Test> auto... tests) { return {{tests...}, Outcome::True}; }

/// Both values must be readable.
constexpr Rule both(Test first, Test second) { return {{first, second}, Outcome::False, true}; }
constexpr Rule either(Test first, Test second) { return {{first, second}, Outcome::True, true}; }

constexpr Rule own(ValidateFunction function) { return {.function = function}; }

struct Condition {
  std::string_view name;
  Rule rule{.whenTrue = Answer::CannotTell};  ///< Without tests: the default condition.
};

/// Sorted by name.
std::span<const Condition> conditionTable();

}  // namespace quexon
