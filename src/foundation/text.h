// Text helpers. They know ASCII only and never ask the locale.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "foundation/memory/containers.h"
#include "quexon/status.h"

namespace quexon {

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool isLower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool isLetter(char c) { return isUpper(c) || isLower(c); }
constexpr bool isPrintable(char c) { return c >= ' ' && c <= '~'; }
constexpr char toUpper(char c) { return isLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char toLower(char c) { return isUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool equalsIgnoringCase(std::string_view left, std::string_view right) {
  return std::equal(left.begin(), left.end(), right.begin(), right.end(),
                    [](char a, char b) { return toUpper(a) == toUpper(b); });
}

constexpr bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

constexpr std::string_view trimLeft(std::string_view text, std::string_view padding = " ") {
  return text.substr(std::min(text.find_first_not_of(padding), text.size()));
}

constexpr std::string_view trimRight(std::string_view text, std::string_view padding = " ") {
  return text.substr(0, text.find_last_not_of(padding) + 1);
}

constexpr std::string_view trim(std::string_view text, std::string_view padding = " ") {
  return trimRight(trimLeft(text, padding), padding);
}

/// Whether a test holds for one of the alternatives of a list such as "A|B|C".
template <class Test>
constexpr bool anyAlternative(std::string_view list, Test test) {
  for (size_t end = 0; end != list.npos; list.remove_prefix(end + 1)) {
    end = list.find('|');
    if (test(list.substr(0, end))) return true;
  }
  return false;
}

/// The text before its first NUL.
constexpr std::string_view upToNul(std::string_view text) {
  return text.substr(0, text.find('\0'));
}

/// A caller's text, where null counts as empty.
constexpr std::string_view textOrEmpty(const char* text) { return text ? text : ""; }

/// Copies what fits into `size` bytes and ends it with a NUL; false when the text was cut.
/// Size 0 writes nothing.
bool QXI_StrCopy(char* target, std::string_view text, size_t size) noexcept;

template <size_t kSize>
bool QXI_StrCopy(char (&target)[kSize], std::string_view text) noexcept {
  return QXI_StrCopy(target, text, kSize);
}

/// Copies the text without its leading and trailing blanks. QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER, with
/// nothing written, when it has more than `size` characters, blanks included, or the rest and its
/// NUL do not fit.
QXStatus QXI_TrimCopy(std::string_view text, char* target, size_t size) noexcept;

/// As snprintf, but answers the number of characters stored. Size is at least 1.
size_t QXI_Snprintf(char* target, size_t size, const char* format, ...) noexcept QX_PRINTF(3, 4);

String formatText(const char* format, ...) QX_PRINTF(1, 2);

}  // namespace quexon

/// The two arguments that "%.*s" takes.
#define QX_TEXT_PARTS(view) static_cast<int>((view).size()), (view).data()
