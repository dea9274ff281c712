/*
 * Builds a sample game folder by running the modules' writers one after another. WriteGameFolder
 * lets WriteWorldFiles make the part a game's world needs, then adds menus, museum, editor,
 * cursors, sounds and films. A writer that returns false ends the chain, and that false reaches
 * the caller. WriteFileBytes is the shared helper that puts one file on disk together with its
 * folder.
 */
#include "sample_data.h"

#include "panel_icons.h"
#include "net_screen_data.h"
#include "editor_pictures.h"
#include "save_load_pictures.h"

#include "core/error_log.h"
#include "animations.h"
#include "core_files.h"
#include "platform/paths.h"
#include "cursors.h"
#include "effects_art.h"
#include "images.h"
#include "interface_pictures.h"
#include "span_images.h"
#include "building_graphics.h"
#include "films.h"
#include "parameters.h"
#include "land_textures.h"
#include "maps.h"
#include "market_pictures.h"
#include "menu_pictures.h"
#include "museum_pictures.h"
#include "missions.h"
#include "single_play_data.h"
#include "objects.h"
#include "fog_pictures.h"
#include "sounds.h"
#include "templates.h"
#include "unit_graphics.h"
#include "water.h"
#include "trench_pictures.h"

namespace sampledata {

namespace {
// Paths are relative to the output folder. They are created in this order, and a parent stands
// before its children.
const char* const kFolders[] = {
    "Data", "Data/Misc", "Data/Interface", "Data/Units", "Data/Objects", "Data/Campaigns", "Data/Museum",
    "Maps", "Media", "Media/Music", "Save", "Editor",
};
}

bool WriteFolderTree(const std::string& outDir)
{
    for (const char* folder : kFolders) {
        if (!plat::MakeDirectories(outDir + "/" + folder)) {
            ReportError2("sampledata: cannot create folder ", outDir + "/" + folder);
            return false;
        }
    }
    return true;
}

bool WriteFileBytes(const std::string& outDir, const std::string& relativePath, const void* data, std::size_t size)
{
    const std::string path = outDir + "/" + plat::NormalizeSeparators(relativePath);
    // Everything before the last slash is the folder: for Data/korvela_res.grf under out, out/Data
    // is made before the file is written.
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && !plat::MakeDirectories(path.substr(0, slash))) {
        ReportError2("sampledata: cannot create folder for ", path);
        return false;
    }
    if (!plat::WriteFileAtomic(path, data, size)) {
        ReportError2("sampledata: cannot write ", path);
        return false;
    }
    return true;
}

bool WriteWorldFiles(const std::string& outDir)
{
    // The chain runs from left to right and stops at the first false; nothing here removes what
    // earlier writers left behind. The folder tree comes first so that the writers after it find
    // their folders in place.
    return WriteFolderTree(outDir)
        && WriteCoreFiles(outDir)
        && WriteImages(outDir)
        && WriteInterfaceArchive(outDir) && WriteMarketFiles(outDir)
        && WriteFogPictures(outDir)
        && WriteSpanImages(outDir)
        && WriteBuildingGraphics(outDir)
        && WriteAnimations(outDir)
        && WriteEffectsArt(outDir)
        && WriteUnitGraphics(outDir)
        && WritePanelIcons(outDir)
        && WriteWaterFiles(outDir)
        && WriteTrenchFiles(outDir)
        && WriteParameterFiles(outDir) && WriteAnimationSlots(outDir)
        && WriteLandTextures(outDir) && WriteMapResources(outDir) && WriteObjects(outDir) && WriteMaps(outDir)
        && WriteMissions(outDir) && WriteSinglePlayData(outDir) && WriteTemplates(outDir);
}

// The world files come first, so a failure there leaves the menus, sounds and films unwritten.
bool WriteGameFolder(const std::string& outDir)
{
    return WriteWorldFiles(outDir)
        && WriteMenuFiles(outDir)
        && WriteMuseumFiles(outDir)
        && WriteSaveLoadFiles(outDir)
        && WriteNetScreenFiles(outDir)
        && WriteEditorFiles(outDir)
        && WriteCursors(outDir)
        && WriteSoundFiles(outDir) && WriteMusicFiles(outDir)
        && WriteFilms(outDir);
}

} // namespace sampledata
