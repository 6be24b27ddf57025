/*
 * Evaluates the conditions that decide whether a conditional attribute must be present.
 * QXI_GetValidateFunction finds a condition by name, and its Rule either calls its own function or
 * runs its tests in order against the object. Each test yields True, False or Unreadable, and the
 * rule folds these outcomes into one Answer. Unreadable is kept apart from False all the way, so
 * that a value that cannot be read is not taken for one that does not match.
 */
#include "validation/conditions.h"

#include <algorithm>

#include "foundation/text.h"
#include "message/object/attributes.h"
#include "message/value/get_values.h"

namespace quexon {
namespace {

constexpr Outcome outcomeOf(bool holds) { return holds ? Outcome::True : Outcome::False; }

Outcome testValue(const Test& test, MsgObj& object, const TagObj& attribute, uint32_t number) {
  if (test.kind == Test::Kind::Between) {
    const Result<int32_t> value = readNumber<int32_t>(object, attribute, number);
    return value ? outcomeOf(*value >= test.low && *value <= test.high) : Outcome::Unreadable;
  }
  // Without texts the value is itself a tag, compared bit for bit with low.
  if (!test.texts) {
    const Result<uint32_t> tag = readNumber<uint32_t>(object, attribute, number);
    return tag ? outcomeOf(*tag == static_cast<uint32_t>(test.low)) : Outcome::Unreadable;
  }
  // The test's bufferSize picks a part of this array, so it must not exceed kLargestBufferSize.
  char buffer[Test::kLargestBufferSize];
  if (QXI_ValueToString(object, attribute, number, {buffer, test.bufferSize}) != QX_OK) {
    return Outcome::Unreadable;
  }
  const std::string_view value = buffer;
  return outcomeOf(test.kind == Test::Kind::Equals ? value == test.texts
                                                   : beginsWithOneOf(value, test.texts));
}

/// Only the first value can make the test unreadable; a later one ends the search.
Outcome testAnyValue(const Test& test, MsgObj& object, const TagObj& attribute) {
  // The search has no count to stop at: it relies on the read failing past the last value.
  for (uint32_t number = 1;; ++number) {
    const Outcome outcome = testValue(test, object, attribute, number);
    if (outcome == Outcome::Unreadable && number > 1) return Outcome::False;
    if (outcome != Outcome::False) return outcome;
  }
}

Outcome runPlain(const Test& test, MsgObj& object) {
  const TagObj* attribute = QXI_FindTag(object, test.tag);
  const auto valueCount = [&] {
    const Result<uint32_t> count = attribute ? QXI_GetValueCount(*attribute) : QX_ERR_TAG;
    return count ? std::optional(*count) : std::nullopt;
  };
  switch (test.kind) {
    case Test::Kind::Exists: return outcomeOf(attribute);
    case Test::Kind::HasValues: return outcomeOf(attribute && attribute->valueCount != 0);
    case Test::Kind::HasValue: return outcomeOf(valueCount().has_value());
    case Test::Kind::HasSeveral: return outcomeOf(valueCount().value_or(0) > 1);
    case Test::Kind::AnyBegins:
    case Test::Kind::AnyTagIs:
      return attribute ? testAnyValue(test, object, *attribute) : Outcome::Unreadable;
    default:
      // valueNumber counts from 1 and matters only to the kinds that end up here.
      return attribute ? testValue(test, object, *attribute, test.valueNumber)
                       : Outcome::Unreadable;
  }
}

}  // namespace

bool beginsWithOneOf(std::string_view value, std::string_view texts) {
  return anyAlternative(texts, [&](std::string_view text) { return value.starts_with(text); });
}

Outcome Test::run(MsgObj& object) const {
  const Outcome outcome = runPlain(*this, object);
  // Negation swaps True and False but leaves Unreadable alone.
  return isNegated && outcome != Outcome::Unreadable ? outcomeOf(outcome == Outcome::False)
                                                     : outcome;
}

Answer Rule::answer(MsgObj& object, Tag tag) const {
  // A function replaces the tests and the three configured answers altogether.
  if (function) return function(object, tag);
  bool isDecided = false;
  for (const Test& test : tests) {
    // The first unused slot of the array ends the list.
    if (test.kind == Test::Kind::None || (isDecided && !readsAllFirst)) break;
    const Outcome outcome = test.run(object);
    if (outcome == Outcome::Unreadable) return whenUnreadable;
    isDecided |= outcome == decisive;
  }
  // For "and" a decisive False means whenFalse, for "or" a decisive True means whenTrue. With no
  // tests and the default "and", nothing decides and whenTrue results, which is how the default
  // condition answers CannotTell.
  return isDecided == (decisive == Outcome::True) ? whenTrue : whenFalse;
}

const Condition& QXI_GetValidateFunction(std::string_view name) {
  // Static, because the function returns a reference to it for an unknown name.
  static constexpr Condition kDefault;
  const std::span<const Condition> table = conditionTable();
  // This binary search needs the table sorted by name; a row out of order might not be found.
  const auto found = std::partition_point(table.begin(), table.end(),
                                          [&](const Condition& row) { return row.name < name; });
  return found != table.end() && found->name == name ? *found : kDefault;
}

}  // namespace quexon
