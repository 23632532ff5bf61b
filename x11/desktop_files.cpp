/*
 * Builds and reads the text of the label's Linux desktop files and makes no file system calls of
 * its own. KeyFileLines cuts a key file into trimmed lines tagged with their group heading, and
 * both parsers walk that list: ParseLabelSettings takes the position from ParseSettingsFile, then
 * scans the lines again for the restore token. Formatting runs the other way, writing each group
 * only when it has a value. QuoteExecArgument escapes the program path in two layers, which
 * FormatAutostartEntry places after "Exec=".
 */
#include "desktop_files.h"

#include <cstdlib>
#include <vector>

namespace tintora {

namespace {

constexpr char kSettingsGroup[] = "[Label]";
constexpr char kScreenCastGroup[] = "[ScreenCast]";
constexpr char kRestoreTokenKey[] = "RestoreToken";
constexpr std::size_t kMaxRestoreTokenLength = 255;

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

// Stops at one character, so "///" becomes "/" and the root is never emptied.
std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Only space, tab and CR are cut, so CRLF files read like LF ones; an all-blank line gives the
// empty string.
std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return std::string();
  const std::size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// A decimal 32-bit integer with an optional minus sign and nothing else.
std::optional<std::int32_t> ParseInt32(const std::string& text) {
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) i = 1;
  // At most ten digits after the sign keeps the int64 accumulator from overflowing; a lone "-" or
  // empty text fails here, and "+5" fails in the loop.
  if (i >= text.size() || text.size() - i > 10) return std::nullopt;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  if (negative) value = -value;
  // "2147483648" is refused, while "-2147483648" is accepted.
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// A line of a key file other than a blank line, a comment or a group's
// heading: the group it is in, and its key and value (none for a line
// without '=').
struct KeyFileLine {
  std::string group;
  bool isKey;
  std::string key;
  std::string value;
};

// Lines before any heading get an empty group. A heading is kept as the whole trimmed line, so
// "[Label] x" matches no group the parsers look for.
std::vector<KeyFileLine> KeyFileLines(const std::string& text) {
  std::vector<KeyFileLine> lines;
  std::string group;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trimmed(text.substr(start, end - start));
    // Past the newline; a last line without one ends the loop, since end was set to the text's
    // size.
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      group = line;
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) {
      // Kept as a non-key entry so that ParseSettingsFile can refuse a stray line in its group.
      lines.push_back(KeyFileLine{group, false, std::string(), std::string()});
    } else {
      lines.push_back(KeyFileLine{group, true, Trimmed(line.substr(0, equals)),
                                  Trimmed(line.substr(equals + 1))});
    }
  }
  return lines;
}

}  // namespace

std::optional<std::string> ConfigHome(const char* xdgConfigHome, const char* home) {
  // The base-directory rules: a relative $XDG_CONFIG_HOME is ignored.
  if (IsAbsolute(xdgConfigHome)) return WithoutTrailingSlashes(xdgConfigHome);
  if (IsAbsolute(home)) {
    std::string base = WithoutTrailingSlashes(home);
    // A home of "/" gives "/.config" rather than "//.config".
    if (base != "/") base += '/';
    return base + ".config";
  }
  return std::nullopt;
}

std::string SettingsDirectory(const std::string& configHome) { return configHome + "/tintora"; }
std::string SettingsFilePath(const std::string& configHome) {
  return SettingsDirectory(configHome) + "/tintora.conf";
}
std::string AutostartDirectory(const std::string& configHome) { return configHome + "/autostart"; }
std::string AutostartFilePath(const std::string& configHome) {
  return AutostartDirectory(configHome) + "/tintora.desktop";
}

std::string FormatSettingsFile(const LabelSettings& settings) {
  std::string text;
  if (settings.position) {
    text = std::string(kSettingsGroup) + "\nX=" + std::to_string(settings.position->x) +
           "\nY=" + std::to_string(settings.position->y) + "\n";
  }
  // A token failing the character check is left out, so no line break can enter the file through
  // it.
  if (UsableRestoreToken(settings.restoreToken)) {
    // A blank line separates the two groups only when both are written.
    if (!text.empty()) text += '\n';
    text += std::string(kScreenCastGroup) + '\n' + kRestoreTokenKey + '=' + settings.restoreToken +
            '\n';
  }
  return text;
}

std::string FormatSettingsFile(const SavedPosition& position) {
  return FormatSettingsFile(LabelSettings{position, std::string()});
}

bool UsableRestoreToken(const std::string& token) {
  if (token.empty() || token.size() > kMaxRestoreTokenLength) return false;
  for (const char c : token) {
    const bool usable = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                        (c >= 'A' && c <= 'Z') || c == '-' || c == '_' || c == '.';
    if (!usable) return false;
  }
  return true;
}

LabelSettings ParseLabelSettings(const std::string& text) {
  LabelSettings settings;
  settings.position = ParseSettingsFile(text);
  for (const KeyFileLine& line : KeyFileLines(text)) {
    if (line.group != kScreenCastGroup || !line.isKey || line.key != kRestoreTokenKey) continue;
    // The last one holds; one that is not a token leaves none.
    settings.restoreToken = UsableRestoreToken(line.value) ? line.value : std::string();
  }
  return settings;
}

std::optional<SavedPosition> ParseSettingsFile(const std::string& text) {
  std::optional<std::int32_t> x;
  std::optional<std::int32_t> y;
  for (const KeyFileLine& line : KeyFileLines(text)) {
    if (line.group != kSettingsGroup) continue;
    // Any line without '=' in [Label], even after both keys, drops the whole position.
    if (!line.isKey) return std::nullopt;  // not a key file line
    if (line.key != "X" && line.key != "Y") continue;
    std::optional<std::int32_t>& slot = line.key == "X" ? x : y;
    if (slot) return std::nullopt;  // the same key twice: which one holds?
    slot = ParseInt32(line.value);
    if (!slot) return std::nullopt;
  }
  if (!x || !y) return std::nullopt;
  return SavedPosition{*x, *y};
}

std::optional<std::string> QuoteExecArgument(const std::string& path) {
  if (path.empty() || path[0] != '/') return std::nullopt;
  std::string quoted = "\"";
  for (const char c : path) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Control characters and DEL are refused outright rather than escaped.
    if (u < 0x20 || u == 0x7F) return std::nullopt;
    // Example: /x"y% becomes "/x\"y%%" here, and after the loop below "/x\\"y%%".
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';  // a field code otherwise
    quoted += c;
  }
  quoted += '"';
  // The Exec key is a string value, whose own escape is the backslash.
  std::string value;
  for (const char c : quoted) {
    if (c == '\\') value += '\\';
    value += c;
  }
  return value;
}

std::optional<std::string> FormatAutostartEntry(const std::string& path) {
  const std::optional<std::string> exec = QuoteExecArgument(path);
  if (!exec) return std::nullopt;
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Tintora\n"
         "Comment=Names the colour under the mouse pointer\n"
         "Exec=" +
         *exec +
         "\n"
         "Icon=tintora\n"
         "Terminal=false\n";
}

}  // namespace tintora
