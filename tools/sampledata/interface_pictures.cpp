/*
 * Draws the two minimap frame pieces and gathers them with the entry lists of the other picture
 * sources into the interface archives. Each piece starts as a plate, gets its rivets and is packed
 * as a BMP before it becomes an archive entry. WriteInterfaceArchive drives it all and reports one
 * result for every archive and loose file.
 */
#include "interface_pictures.h"

#include "archives.h"
#include "building_panel_pictures.h"
#include "images.h"
#include "frame_pictures.h"
#include "interface_art.h"
#include "market_pictures.h"
#include "message_pictures.h"

namespace sampledata {

std::vector<std::uint8_t> MakeMiniMapBevelUpBmp()
{
    constexpr int w = kMiniMapBevelUpWidth, h = kMiniMapBevelUpHeight;
    std::vector<std::uint32_t> px = Plate(w, h, 3, 31);
    // A groove between the button row and the rim over the picture.
    for (int x = 4; x < w - 4; ++x) {
        // A dark row directly above a bright one reads as a cut, since the light comes from above.
        px[static_cast<std::size_t>(27 * w + x)] = Steel(0.45f, 0.5f);
        px[static_cast<std::size_t>(28 * w + x)] = Steel(1.35f, 0.5f);
    }
    for (int cx : {6, w - 7})
        for (int cy : {7, 31})
            Rivet(px, w, cx, cy);
    return MakeBmp24(w, h, px);
}

std::vector<std::uint8_t> MakeMiniMapBevelLeftBmp()
{
    constexpr int w = kMiniMapBevelLeftWidth, h = kMiniMapBevelLeftHeight;
    std::vector<std::uint32_t> px = Plate(w, h, 2, 47);
    // Centres fall at 14, 62, 110, 158 and 206; column 5 keeps the five-pixel heads clear of the
    // two-pixel rims.
    for (int cy = 14; cy < h - 6; cy += 48)
        Rivet(px, w, 5, cy);
    return MakeBmp24(w, h, px);
}

namespace {

std::vector<LesSource> GroupAndFramePictures()
{
    std::vector<LesSource> entries = GroupPictures();
    // The returned list lives until its loop ends, so its entries can be moved out.
    for (LesSource& s : FrameGroupPictures())
        entries.push_back(std::move(s));
    for (LesSource& s : BuildingPanelGroupPictures())
        entries.push_back(std::move(s));
    return entries;
}

} // namespace

bool WriteInterfaceArchive(const std::string& outDir)
{
    // Names in lower case: the game looks entries up lower-cased.
    std::vector<LesSource> entries{{"minimapbevelup.bmp", 1, MakeMiniMapBevelUpBmp()},
                                   {"minimapbevelleft.bmp", 2, MakeMiniMapBevelLeftBmp()}};
    for (auto&& more : {WindowPictures(), WidgetPictures(), PanelPictures(), FramePictures(), MarketInterfacePictures(),
                        BuildingPanelPictures(), MessagePictures()})
        entries.insert(entries.end(), more.begin(), more.end());
    // The first write that fails skips all the later ones.
    return WriteLesArchive(outDir, "Data/Interface/Interface.les", entries) && WriteWidgetFiles(outDir) &&
           WriteMessageArchives(outDir) &&
           WriteLesArchive(outDir, "Data/Interface/InterfaceGroup.les", GroupAndFramePictures()) &&
           WriteFrameFiles(outDir) && WriteResearchArchives(outDir);
}

} // namespace sampledata
