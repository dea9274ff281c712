#pragma once
// The identifier of this installation that the game listing presents: 16 letters and digits,
// made once and kept as the value "Crypt" (with three dashes, 19 characters) under the key
// "Software\GameList\GameList Client\Registration" of the user's values (platform/user_values.h).
#include <cstdint>
#include <string>

std::string MakeInstallId();
// The 19-character value made from a seed (positions 4, 9 and 14 are dashes).
std::string InstallIdFromSeed(std::uint32_t seed);

inline constexpr const char* kInstallIdKey = "Software\\GameList\\GameList Client\\Registration";
inline constexpr const char* kInstallIdName = "Crypt";
