// The Linux label's settings on disk: the saved position (and, on Wayland,
// the screen cast's restore token) in
// $XDG_CONFIG_HOME/tintora/tintora.conf and the autostart entry in
// $XDG_CONFIG_HOME/autostart/tintora.desktop. Each file is written whole or
// not at all.
#pragma once

#include <optional>
#include <string>

#include "desktop_files.h"

namespace tintora {

// The configuration directory of the user; nothing when neither
// $XDG_CONFIG_HOME, $HOME nor the password database gives one.
std::optional<std::string> UserConfigHome();

// Writes `content` to `path` through a temporary file in the same directory,
// synced and renamed into place; makes the directory (mode 0700) first when
// it is missing. False, with nothing changed at `path`, on any failure.
bool WriteFileWhole(const std::string& directory, const std::string& path,
                    const std::string& content);

// Each save writes the whole file: the value given, and the other one as
// the file holds it, so that saving one never loses the other.
bool SaveWindowPosition(const SavedPosition& position);
bool SaveRestoreToken(const std::string& token);
// What the file holds; nothing of what is missing, unreadable or malformed.
LabelSettings ReadLabelSettings();
std::optional<SavedPosition> RestoreWindowPosition();

// The program's own absolute path, from /proc/self/exe.
std::optional<std::string> OwnExecutablePath();

// True when the autostart entry exists as a regular file.
bool IsAutostartEnabled();
// Writes the entry for this program (again, when it exists).
bool EnableAutostart();
// Removes the entry; an entry that is not there is no failure.
bool DisableAutostart();

}  // namespace tintora
