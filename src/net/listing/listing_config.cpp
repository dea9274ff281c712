#include "net/listing/listing_config.h"

#include "platform/clock.h"

namespace {
// Written only before the listing runs; read by the thread that drives it (see the header).
TListingConfig g_ListingConfig;
} // namespace

TListingConfig& ListingConfig()
{
    return g_ListingConfig;
}

void ResetListingConfig()
{
    g_ListingConfig = TListingConfig{};
}

std::uint32_t ListingTick()
{
    return g_ListingConfig.tickCount ? g_ListingConfig.tickCount() : plat::GetTickCountMs();
}

void ListingSleep(std::uint32_t ms)
{
    if (g_ListingConfig.sleep)
        g_ListingConfig.sleep(ms);
    else
        plat::SleepMs(ms);
}
