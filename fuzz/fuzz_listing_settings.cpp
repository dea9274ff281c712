// Feeds arbitrary bytes as Data\GameList.inf and as the user's value file: settings are either
// refused or hold names the records can carry, and a value set is found again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/inf_file.h"
#include "net/listing/listing_glue.h"
#include "platform/user_values.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TInfFile file;
    file.Parse({data, size});
    const TGameListSettings s = GameListSettingsFrom(file);
    if (s.valid && (s.gameName.size() > kGameListMaxName || s.secretKey.size() > kGameListMaxKey ||
                    s.gameName.find('\\') != std::string::npos))
        __builtin_trap();

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string value;
    plat::FindUserValue(text, "Software\\GameList\\GameList Client\\Registration", "Crypt", value);
    const std::string updated = plat::SetUserValueText(text, "K", "n", "v");
    if (!plat::FindUserValue(updated, "K", "n", value) || value != "v")
        __builtin_trap();
    return 0;
}
