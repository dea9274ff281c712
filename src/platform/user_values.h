#pragma once
// Named values kept for the user across runs, in place of the Windows registry: one small text
// file, "registry.txt", in the user's configuration folder ($XDG_CONFIG_HOME/korvela, else
// $HOME/.config/korvela). The file holds sections named after the registry keys, each with
// name=value lines (docs/formats.md).
#include <string>
#include <string_view>

namespace plat {

// The folder the file lives in. Tests point it at a folder of their own; empty restores the
// user's. Called on the main thread before anything reads a value.
void SetUserConfigFolder(std::string_view folder);
std::string UserConfigFolder();

// false when the file, the section or the name is missing.
bool ReadUserValue(std::string_view key, std::string_view name, std::string& value);
// Creates the folder and file as needed; the old file is replaced only once the new one is
// complete. Keys, names and values holding a line end (or a key holding ']', a name '=') are
// refused.
bool WriteUserValue(std::string_view key, std::string_view name, std::string_view value);

// The same on the file's text, for the reader's tests and fuzz target.
bool FindUserValue(std::string_view fileText, std::string_view key, std::string_view name, std::string& value);
std::string SetUserValueText(std::string_view fileText, std::string_view key, std::string_view name,
                             std::string_view value);

} // namespace plat
