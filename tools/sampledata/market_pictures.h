#pragma once
// The market page, the diplomacy window and the end-of-game statistics: the goods' icons and the
// player list's pieces in the interface archive, the market's buttons
// (Data\Interface\InterfMarket.les), the diplomacy window (Data\Interface\Menu\Diplomacy.les) and
// the statistics screen (Data\Interface\Statistics.les).
#include <string>
#include <vector>

#include "archives.h"

namespace sampledata {

constexpr int kGoodIconSize = 40;
constexpr int kMarketButtonWidth = 110; // one frame of three
constexpr int kMarketButtonHeight = 24;
constexpr int kPlayerListWidth = 104;
constexpr int kPlayerListHeight = 188;
constexpr int kDiplomacyWidth = 720;
constexpr int kDiplomacyHeight = 744;
constexpr int kWarPeaceWidth = 80; // one frame of two
constexpr int kWarPeaceHeight = 34;
constexpr int kDialogButtonWidth = 180; // one frame of three
constexpr int kDialogButtonHeight = 40;
constexpr int kStatPlayerWidth = 220; // one frame of two
constexpr int kStatPlayerHeight = 30;

// The goods' icons (three button frames of 40 x 40), the number plate and the player list's
// pieces, for the interface archive (entry ids 760..).
std::vector<LesSource> MarketInterfacePictures();
std::vector<LesSource> MarketArchivePictures();
std::vector<LesSource> DiplomacyPictures();
std::vector<LesSource> StatisticsPictures();
// The three archives of their own.
bool WriteMarketFiles(const std::string& outDir);

} // namespace sampledata
