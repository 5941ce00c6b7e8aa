/*
 * Splits calibration text, taken from a file, a stream or a NUL-terminated buffer, into
 * configurations that each begin at a "Version" line, and stores each one as a shared
 * ConfigSection built from its parsed lines. Every load first clears earlier sections and the
 * result. The result stays ParseErrorOk unless opening or reading fails, memory runs out, or a
 * configuration yields no lines. Text before the first "Version" line is kept in the first
 * configuration when read from a stream, but dropped when read from a buffer.
 */
#include "calibration/ConfigFile.h"

#include "calibration/CalibrationKeys.h"

#include <new>
#include <string_view>

namespace {

// Whitespace skipped before each buffer line, so blank lines and leading indentation never become
// lines of their own.
bool isBufferLineSkip(char c)
{
  return c == '\n' || c == '\r' || c == '\t' || c == ' ';
}

// Prefix test used only by the buffer reader; "VERSION 2" and "Versioned" both match, and a line
// shorter than seven characters never does.
bool startsWithVersionIgnoringCase(std::string_view line)
{
  static const char kVersion[] = "version";
  if (line.size() < sizeof(kVersion) - 1)
    return false;
  // sizeof counts the terminating NUL, so the loop checks exactly the seven letters.
  for (std::size_t i = 0; i + 1 < sizeof(kVersion); ++i) {
    char c = line[i];
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    if (c != kVersion[i])
      return false;
  }
  return true;
}

}  // namespace

ConfigFile::ConfigFile(const std::string& fileName)
{
  load(fileName);
}

void ConfigFile::clear()
{
  m_sections.clear();
  m_result = ParseErrorOk;
}

void ConfigFile::addSection(ConfigLines lines)
{
  // An empty configuration is still stored, so section indices follow the text, but its error
  // stays set for the rest of the load.
  if (lines.empty())
    m_result = ParseErrorEmptyConfiguration;
  m_sections.push_back(std::make_shared<const ConfigSection>(std::move(lines)));
}

std::shared_ptr<const ConfigSection> ConfigFile::getConfigSection(int index) const
{
  // Negative and too-large indices give null rather than failing.
  if (index < 0 || index >= getNumberOfConfigurations())
    return nullptr;
  return m_sections[static_cast<std::size_t>(index)];
}

ParseError ConfigFile::load(const std::string& fileName)
{
  // Clearing before the open means a failed open leaves no sections from an earlier load.
  clear();
  std::FILE* stream = std::fopen(fileName.c_str(), "r");
  if (stream == nullptr) {
    m_result = ParseErrorFileOpen;
    return m_result;
  }
  load(stream);
  std::fclose(stream);
  return m_result;
}

ParseError ConfigFile::load(std::FILE* stream)
{
  clear();
  if (stream == nullptr) {
    m_result = ParseErrorFileOpen;
    return m_result;
  }
  try {
    // Rewinding makes the whole stream count even if the caller has already read from it.
    std::rewind(stream);
    // A line is what one read with a 4096-byte buffer returns; text after an
    // embedded NUL byte on the same read is dropped.
    std::vector<std::string> raw;
    // A line longer than the buffer is split across several entries, and each entry is handled as
    // a line of its own.
    char buffer[ParseTools::kMaxLineLength + 1];
    while (std::fgets(buffer, sizeof(buffer), stream) != nullptr)
      raw.emplace_back(buffer);
    // A stream that fails mid-way (a directory, an I/O error) would otherwise
    // pass for a shorter text.
    if (std::ferror(stream)) {
      m_result = ParseErrorFileOpen;
      return m_result;
    }

    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      // Only an exact-case "Version" at column 0 starts a configuration here; with no such line,
      // nothing is stored and the result stays ParseErrorOk.
      if (raw[i].compare(0, sizeof(CalibrationKey::Version) - 1, CalibrationKey::Version) == 0)
        starts.push_back(i);
    }
    for (std::size_t k = 0; k < starts.size(); ++k) {
      // The first configuration starts at the top of the text, so any preamble before its
      // "Version" line belongs to it.
      const std::size_t first = (k == 0) ? 0 : starts[k];
      const std::size_t end = (k + 1 < starts.size()) ? starts[k + 1] : raw.size();
      ConfigLines lines;
      lines.reserve(end - first);
      bool leadingComments = true;
      for (std::size_t i = first; i < end; ++i) {
        // Only the unbroken run of '#' lines at the start is kept verbatim. Later configurations
        // start on their "Version" line, so for them this run is always empty.
        if (leadingComments && raw[i][0] == '#') {
          lines.push_back(std::make_shared<const std::string>(raw[i]));
          continue;
        }
        leadingComments = false;
        ParseTools::load_string(raw[i], lines);
      }
      addSection(std::move(lines));
    }
  } catch (const std::bad_alloc&) {
    // Sections already added before the failure stay in place.
    m_result = ParseErrorOutOfMemory;
  }
  return m_result;
}

ParseError ConfigFile::loadBuffer(const char* text)
{
  clear();
  if (text == nullptr)
    return m_result;
  try {
    std::vector<std::string_view> raw;
    const char* cursor = text;
    for (;;) {
      while (isBufferLineSkip(*cursor))
        ++cursor;
      if (*cursor == '\0')
        break;
      const char* start = cursor;
      std::size_t length = 0;
      // A line ends at '\n', at the terminating NUL, or after kMaxLineLength characters. A '\r'
      // before the '\n' stays in the line, and the remainder of an overlong line becomes the next
      // line.
      while (*cursor != '\0' && *cursor != '\n' && length < ParseTools::kMaxLineLength) {
        ++cursor;
        ++length;
      }
      raw.emplace_back(start, length);
    }

    std::size_t first = 0;
    // Lines before the first "version" line in any case are dropped; a text without one yields no
    // sections.
    while (first < raw.size() && !startsWithVersionIgnoringCase(raw[first]))
      ++first;
    while (first < raw.size()) {
      // Each configuration runs up to, but not including, the next "version" line.
      std::size_t end = first + 1;
      while (end < raw.size() && !startsWithVersionIgnoringCase(raw[end]))
        ++end;
      ConfigLines lines;
      lines.reserve(end - first);
      for (std::size_t i = first; i < end; ++i)
        ParseTools::load_string(raw[i], lines);
      addSection(std::move(lines));
      first = end;
    }
  } catch (const std::bad_alloc&) {
    m_result = ParseErrorOutOfMemory;
  }
  return m_result;
}
