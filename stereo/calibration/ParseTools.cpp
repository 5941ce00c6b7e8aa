/*
 * Turns cleaned configuration lines into typed values. load_string builds the line list, and each
 * parseToken function gives a key and a per-line value reader to scan. scan tries every line whose
 * first word matches the key, in order, and stops at the first whose values all parse, so a
 * malformed earlier line is passed over for a later well-formed one. readInt and readDouble move
 * the cursor only on success, which lets callers chain them and simply give up on the line.
 */
#include "calibration/ParseTools.h"

#include "calibration/CalibrationKeys.h"

#include "calibration/CLocale.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace ParseTools {

namespace {

// The C locale's white space, independent of the locale the host program set.
bool isWhite(char c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char asciiLower(char c)
{
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

void skipWhite(const char*& cursor)
{
  // Stops at the terminating NUL, which isWhite rejects.
  while (isWhite(*cursor))
    ++cursor;
}

bool readInt(const char*& cursor, int& value)
{
  char* end = nullptr;
  // strtol sets errno only on failure, so it is cleared first; a value left from an earlier call
  // would otherwise refuse a good number.
  errno = 0;
  const long parsed = std::strtol(cursor, &end, 10);
  // strtol skips leading white space itself. long may be wider than int, so a value such as
  // 3000000000 can parse without ERANGE and is refused by the range test instead.
  if (end == cursor || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX)
    return false;
  value = static_cast<int>(parsed);
  cursor = end;
  return true;
}

bool readDouble(const char*& cursor, double& value)
{
  char* end = nullptr;
  // Overflow gives an infinity, which is refused like "inf" and "nan".
  const double parsed = strtod_l(cursor, &end, cLocale());
  // end == cursor means no number was read, for example when the text starts with a letter.
  if (end == cursor || !std::isfinite(parsed))
    return false;
  value = parsed;
  cursor = end;
  return true;
}

bool readWord(const char*& cursor, std::string_view& word)
{
  skipWhite(cursor);
  const char* start = cursor;
  while (*cursor != '\0' && !isWhite(*cursor))
    ++cursor;
  word = std::string_view(start, static_cast<std::size_t>(cursor - start));
  // An empty word means only white space was left; the cursor then sits at the end of the text.
  return !word.empty();
}

bool equalsIgnoringCase(std::string_view a, const char* b)
{
  std::size_t i = 0;
  for (; i < a.size(); ++i) {
    if (b[i] == '\0' || asciiLower(a[i]) != asciiLower(b[i]))
      return false;
  }
  // Reached only when all of a matched; b must end here too, so "o" does not match "on".
  return b[i] == '\0';
}

bool readBool(const char*& cursor, bool& value)
{
  std::string_view word;
  if (!readWord(cursor, word))
    return false;
  if (equalsIgnoringCase(word, "true") || equalsIgnoringCase(word, "on")) {
    value = true;
    return true;
  }
  if (equalsIgnoringCase(word, "false") || equalsIgnoringCase(word, "off")) {
    value = false;
    return true;
  }
  // Any other word, such as "yes" or "1", is refused, but the cursor has already moved past it.
  return false;
}

bool readString(const char*& cursor, std::string& value)
{
  skipWhite(cursor);
  // Without an opening quote the value is one word, so an unquoted value cannot contain white
  // space.
  if (*cursor != '"') {
    std::string_view word;
    if (!readWord(cursor, word))
      return false;
    value.assign(word);
    return true;
  }
  std::string text;
  const char* c = cursor + 1;
  for (;;) {
    if (*c == '"') {
      ++c;
      break;
    }
    // A missing closing quote is accepted: the text read up to the end or newline becomes the
    // value.
    if (*c == '\0' || *c == '\n')
      break;
    // A backslash escapes only a quote; any other following character, including the end of the
    // text, makes the whole value fail. For example the text "a\"b" gives a"b.
    if (*c == '\\') {
      if (c[1] != '"')
        return false;
      text.push_back('"');
      c += 2;
      continue;
    }
    text.push_back(*c++);
  }
  value = std::move(text);
  // The cursor lands just after the closing quote, or where reading stopped when there was none.
  cursor = c;
  return true;
}

// Calls parseValues(cursor) on every line whose first word is key, in order,
// until it succeeds.
template <typename ParseValues>
bool scan(const char* key, const ConfigLine* lines, std::size_t count, ParseValues parseValues)
{
  for (std::size_t i = 0; i < count; ++i) {
    const char* cursor = lines[i]->c_str();
    // The line index is passed on so a list reader can continue on the following lines.
    if (match_token(cursor, key) && parseValues(cursor, i))
      return true;
  }
  return false;
}

}  // namespace

bool match_token(const char*& cursor, const char* word, bool ignoreCase)
{
  const char* c = cursor;
  skipWhite(c);
  // Reaching the end of the text before the end of word means no match.
  for (; *word != '\0'; ++word, ++c) {
    if (*c == '\0')
      return false;
    if (ignoreCase ? asciiLower(*c) != asciiLower(*word) : *c != *word)
      return false;
  }
  // The match must end on a word boundary, so "POSITION" does not match "POSITIONS".
  if (*c != '\0') {
    if (!isWhite(*c))
      return false;
    ++c;
  }
  // The cursor moves only on a match; on failure it stays before any skipped white space.
  cursor = c;
  return true;
}

bool isKeyLine(const std::string& line, const char* word)
{
  const char* cursor = line.c_str();
  return match_token(cursor, word);
}

void load_string(std::string_view text, ConfigLines& lines)
{
  // The cut ignores quotes, so a '#' inside a quoted value also ends the line.
  const std::size_t comment = text.find('#');
  if (comment != std::string_view::npos)
    text = text.substr(0, comment);
  std::size_t begin = 0;
  while (begin < text.size() && isWhite(text[begin]))
    ++begin;
  std::size_t end = text.size();
  while (end > begin && isWhite(text[end - 1]))
    --end;
  // A line ending in a backslash is dropped whole, including one that is only a backslash.
  if (end > begin && text[end - 1] == '\\')
    return;
  lines.push_back(std::make_shared<const std::string>(text.substr(begin, end - begin)));
}

bool parseTokenInt(const char* key, const ConfigLine* lines, std::size_t count, int& value)
{
  return scan(key, lines, count, [&](const char* cursor, std::size_t) { return readInt(cursor, value); });
}

bool parseTokenIntInt(const char* key, const ConfigLine* lines, std::size_t count, int& first, int& second)
{
  return scan(key, lines, count, [&](const char* cursor, std::size_t) {
    int a = 0;
    int b = 0;
    // Both numbers go into temporaries so first and second change only when both parse.
    if (!readInt(cursor, a) || !readInt(cursor, b))
      return false;
    first = a;
    second = b;
    return true;
  });
}

bool parseTokenInts(const char* key, const ConfigLine* lines, std::size_t count, std::size_t n, int* values)
{
  return scan(key, lines, count, [&](const char* cursor, std::size_t) {
    for (std::size_t i = 0; i < n; ++i) {
      if (!readInt(cursor, values[i]))
        return false;
    }
    return true;
  });
}

bool parseTokenDouble(const char* key, const ConfigLine* lines, std::size_t count, double& value)
{
  return scan(key, lines, count, [&](const char* cursor, std::size_t) { return readDouble(cursor, value); });
}

bool parseTokenDoubleDouble(const char* key, const ConfigLine* lines, std::size_t count, double& first, double& second)
{
  return scan(key, lines, count, [&](const char* cursor, std::size_t) {
    double a = 0.0;
    double b = 0.0;
    if (!readDouble(cursor, a) || !readDouble(cursor, b))
      return false;
    first = a;
    second = b;
    return true;
  });
}

bool parseTokenDoubles(const char* key, const ConfigLine* lines, std::size_t count, std::size_t n,
                       std::vector<double>& values)
{
  return scan(key, lines, count, [&](const char* cursor, std::size_t) {
    // Cleared for each candidate line so numbers from an earlier failed line do not carry over.
    values.clear();
    double value = 0.0;
    // Growing by push_back keeps memory proportional to the numbers read rather than to n.
    while (values.size() < n) {
      if (!readDouble(cursor, value))
        return false;
      values.push_back(value);
    }
    return true;
  });
}

bool parseTokenDoubleList(const char* key, const ConfigLine* lines, std::size_t count, std::size_t n,
                          std::vector<double>& values)
{
  return scan(key, lines, count, [&](const char* cursor, std::size_t line) {
    values.clear();
    double value = 0.0;
    while (values.size() < n) {
      // When only white space remains, reading moves to the start of the next line. With n = 4,
      // "COEFS 1 2" followed by "3 4" yields 1, 2, 3, 4. A continuation line that is blank or
      // starts with a word fails this candidate, and scan then looks for a later key line.
      skipWhite(cursor);
      if (*cursor == '\0') {
        // line is this call's own copy of the index, so advancing it leaves scan's loop untouched.
        if (++line >= count)
          return false;
        cursor = lines[line]->c_str();
      }
      if (!readDouble(cursor, value))
        return false;
      values.push_back(value);
    }
    return true;
  });
}

bool parseTokenBool(const char* key, const ConfigLine* lines, std::size_t count, bool& value)
{
  return scan(key, lines, count, [&](const char* cursor, std::size_t) { return readBool(cursor, value); });
}

bool parseTokenToken(const char* key, const char* token, const ConfigLine* lines, std::size_t count)
{
  return scan(key, lines, count, [&](const char* cursor, std::size_t) { return match_token(cursor, token); });
}

bool parseTokenString(const char* key, const ConfigLine* lines, std::size_t count, std::string& value)
{
  return scan(key, lines, count, [&](const char* cursor, std::size_t) { return readString(cursor, value); });
}

bool parseVersion(const ConfigLine* lines, std::size_t count, std::string& version, std::string& name, int& major,
                  int& minor)
{
  return scan(CalibrationKey::Version, lines, count, [&](const char* cursor, std::size_t) {
    std::string value;
    if (!readString(cursor, value))
      return false;
    skipWhite(cursor);
    // The string must be the whole rest of the line.
    if (*cursor != '\0')
      return false;

    // The value is parsed again: a word for the name, then major and minor around a full stop.
    // "GEMLO 4.0" gives name GEMLO, major 4 and minor 0; an unquoted value is a single word, so it
    // always fails at the major number.
    const char* inner = value.c_str();
    std::string_view word;
    int majorNumber = 0;
    int minorNumber = 0;
    if (!readWord(inner, word) || !readInt(inner, majorNumber))
      return false;
    skipWhite(inner);
    if (*inner != '.')
      return false;
    ++inner;
    if (!readInt(inner, minorNumber))
      return false;

    // Outputs are assigned only after every part parsed; text after the minor number is ignored.
    name.assign(word);
    major = majorNumber;
    minor = minorNumber;
    version = std::move(value);
    return true;
  });
}

}  // namespace ParseTools
