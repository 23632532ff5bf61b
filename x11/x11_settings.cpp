/*
 * Reads and writes the label's settings file and autostart entry under the user's configuration
 * directory. Every write goes through WriteFileWhole: missing directories are made, the content
 * goes to a unique temporary file beside the target, is synced and renamed over it, and then the
 * directory is synced. An update reads the current file, changes one value and writes the whole
 * file back. A read that finds the file missing, larger than kMaxSettingsBytes or unreadable
 * yields default settings, not an error.
 */
#include "x11_settings.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tintora {

namespace {

// Larger files are not settings of ours.
constexpr std::size_t kMaxSettingsBytes = 64 * 1024;

// mkdir -p with mode 0700 for what it creates.
bool MakeDirectories(const std::string& directory) {
  if (directory.empty()) return false;
  std::string partial;
  std::size_t at = 0;
  while (at != std::string::npos) {
    // The search starts one past the last slash, so a leading '/' is never a cut: for "/a/b" the
    // parts made are "/a", then the whole path once find returns npos.
    at = directory.find('/', at + 1);
    partial = directory.substr(0, at);
    if (partial.empty()) continue;
    // EEXIST also comes from an existing non-directory of that name, which is why the final stat
    // checks for a directory.
    if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat info {};
  return stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool WriteAll(int fd, const std::string& content) {
  const char* data = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    // write may take fewer bytes than asked, so the loop advances; a zero return counts as failure
    // rather than retrying forever.
    const ssize_t written = write(fd, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
}

std::optional<std::string> ReadSmallFile(const std::string& path) {
  // O_NOFOLLOW makes a symbolic link at the path a failed read.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // The limit is checked before appending, so an oversized file is rejected whole instead of
    // being cut short.
    if (got < 0 || text.size() + static_cast<std::size_t>(got) > kMaxSettingsBytes) {
      close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return text;
}

}  // namespace

std::optional<std::string> UserConfigHome() {
  const char* home = std::getenv("HOME");
  // HOME counts only when absolute; otherwise the password database's home directory is used, or
  // none.
  if (home == nullptr || home[0] != '/') {
    const struct passwd* entry = getpwuid(getuid());
    home = entry != nullptr ? entry->pw_dir : nullptr;
  }
  return ConfigHome(std::getenv("XDG_CONFIG_HOME"), home);
}

bool WriteFileWhole(const std::string& directory, const std::string& path,
                    const std::string& content) {
  if (!MakeDirectories(directory)) return false;
  std::string pattern = path + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkostemp rewrites the XXXXXX in this writable, terminated buffer, and that name is needed
  // later for rename or unlink.
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // Readable by others like any file of the user's; mkstemp makes it 0600.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, static_cast<mode_t>(0666 & ~mask));
  bool ok = WriteAll(fd, content) && fsync(fd) == 0;
  // close runs even after a failed write, and its own error also fails the write.
  ok = close(fd) == 0 && ok;
  if (ok) ok = rename(name.data(), path.c_str()) == 0;
  if (!ok) {
    // On any failure only the temporary file is removed, so the target keeps its old content.
    unlink(name.data());
    return false;
  }
  // The rename itself reaches the disk with the directory.
  const int dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The file is already in place, so failing to open or sync the directory does not fail the
  // write.
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

namespace {

// Writes the settings after `change` has set its value in what the file holds.
template <typename Change>
bool UpdateSettingsFile(Change change) {
  const std::optional<std::string> home = UserConfigHome();
  if (!home) return false;
  const std::optional<std::string> text = ReadSmallFile(SettingsFilePath(*home));
  // A missing or unreadable file starts from defaults, so the value not being changed is then
  // written empty.
  LabelSettings settings = text ? ParseLabelSettings(*text) : LabelSettings{};
  change(&settings);
  return WriteFileWhole(SettingsDirectory(*home), SettingsFilePath(*home),
                        FormatSettingsFile(settings));
}

}  // namespace

bool SaveWindowPosition(const SavedPosition& position) {
  return UpdateSettingsFile([&](LabelSettings* settings) { settings->position = position; });
}

bool SaveRestoreToken(const std::string& token) {
  return UpdateSettingsFile([&](LabelSettings* settings) { settings->restoreToken = token; });
}

LabelSettings ReadLabelSettings() {
  const std::optional<std::string> home = UserConfigHome();
  if (!home) return LabelSettings{};
  const std::optional<std::string> text = ReadSmallFile(SettingsFilePath(*home));
  return text ? ParseLabelSettings(*text) : LabelSettings{};
}

std::optional<SavedPosition> RestoreWindowPosition() { return ReadLabelSettings().position; }

std::optional<std::string> OwnExecutablePath() {
  std::vector<char> buffer(4096);
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
  // A length that fills the buffer may be truncated, so it is refused.
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return std::nullopt;
  std::string path(buffer.data(), static_cast<std::size_t>(length));
  // A program replaced while it runs (an upgrade) still lives at its path.
  static const char kDeleted[] = " (deleted)";
  const std::size_t suffix = sizeof kDeleted - 1;
  if (path.size() > suffix && path.compare(path.size() - suffix, suffix, kDeleted) == 0) {
    path.resize(path.size() - suffix);
  }
  return path;
}

bool IsAutostartEnabled() {
  const std::optional<std::string> home = UserConfigHome();
  struct stat info {};
  return home && stat(AutostartFilePath(*home).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool EnableAutostart() {
  const std::optional<std::string> home = UserConfigHome();
  const std::optional<std::string> path = OwnExecutablePath();
  if (!home || !path) return false;
  const std::optional<std::string> entry = FormatAutostartEntry(*path);
  if (!entry) return false;
  return WriteFileWhole(AutostartDirectory(*home), AutostartFilePath(*home), *entry);
}

bool DisableAutostart() {
  const std::optional<std::string> home = UserConfigHome();
  if (!home) return false;
  // An entry already absent counts as removed.
  return unlink(AutostartFilePath(*home).c_str()) == 0 || errno == ENOENT;
}

}  // namespace tintora
