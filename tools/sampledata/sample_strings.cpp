/*
 * Holds the English texts of the sample game and turns them into its string table file.
 * SampleStrings joins the common table below with the tables that the building panel, the network
 * screen and the editor tools keep in their own modules. FillStringTable converts the joined list
 * and puts it into a string table in memory, and WriteStringTable serializes such a table to disk.
 * Both work from the same joined list, so a text added to one of the tables reaches memory and
 * file alike.
 */
#include "sample_strings.h"

#include "building_panel_pictures.h"
#include "editor_tool_pictures.h"
#include "net_screen_data.h"
#include "platform/text.h"
#include "sample_data.h"

namespace sampledata {

namespace {

// Each entry pairs a UTF-16 id with a UTF-8 text. The id is the key the text is stored under, so
// changing a letter of it makes a different entry, while texts may repeat: "Neutral" stands under
// two ids. Some texts are pieces to be joined with others, such as " of ", " - cost: " and "gold
// "; their outer spaces belong to them, and without these the joined words would run together. A
// "%s" marks the place of a file name and has to survive any rewording. A new text for one module
// can go into that module's own table instead.
const SampleString kStrings[] = {
    // Names of computer players whose map record has no name.
    {u"IDS_COMP1", "Computer 1"},
    {u"IDS_COMP2", "Computer 2"},
    {u"IDS_COMP3", "Computer 3"},
    {u"IDS_COMP4", "Computer 4"},
    {u"IDS_COMP5", "Computer 5"},
    {u"IDS_COMP6", "Computer 6"},
    {u"IDS_COMP7", "Computer 7"},
    {u"IDS_COMP8", "Computer 8"},
    // Why a building cannot stand where the cursor is.
    {u"IDS_CANTBUILD", "Cannot build here"},
    {u"IDS_CANTBUILD_CORNER_NEAR", "Too close to the edge of the map"},
    {u"IDS_CANTBUILD_HAVE_HOUSE_NEAR", "Another building is in the way"},
    {u"IDS_CANTBUILD_HAVE_RESOURCE_NEAR", "Too close to a resource"},
    {u"IDS_CANTBUILD_HAVE_UNIT_NEAR", "Units are in the way"},
    {u"IDS_CANTBUILD_HEIGHT", "The ground is too uneven"},
    {u"IDS_CANTBUILD_ONWATER", "Cannot build on water"},
    {u"IDS_CANTBUILD_TREE_MANY", "Too many trees or rocks"},
    {u"IDS_CANT_BUILD_PORT", "A port needs open water on one side"},
    {u"IDS_CANTBUILD_RESOURCE_DEMAND", "Must be built on its resource"},
    {u"IDS_CANTBUILD_TREE_DEMAND", "Not enough trees nearby"},
    {u"IDS_ALREADY_HAVE_LUMER_NEAR", "A lumber mill already stands nearby"},
    {u"IDS_CANTBUILD_BARN_WINTER", "Farms cannot be built in winter"},
    {u"IDS_CANTBUILD_CLOSE_AIR", "Trees block the airfield"},
    {u"IDS_CANTBUILD_CLOSE_TANK", "The factory yard is blocked"},
    {u"IDS_CANTBUILD_NO_MANY", "Not enough resources"},
    // Quick save and quick load, and the save list's title of a random map.
    {u"IDS_QUICKSAVE_SUCCESS", "Game saved"},
    {u"IDS_QUICKSAVE_FAILED", "The game could not be saved"},
    {u"IDS_QUICKLOAD_SUCCESS", "Game loaded"},
    {u"IDS_QUICKLOAD_FAILED", "The quick save could not be loaded"},
    {u"IDS_GROUP_UNDER_ATTACK", "Our troops are under attack!"},
    {u"IDS_HOUSE_UNDER_ATTACK", "Our building is under attack!"},
    {u"IDS_CONFIRM_QUICK_LOAD", "Load the quick save? The current game will be lost."},
    {u"IDS_CONFIRM_RESTART", "Restart the mission? Everything won so far will be lost."},
    {u"IDS_CONFIRM_BACK_TO_MENU", "Leave the game for the main menu? The game will be lost."},
    {u"IDS_RANDOM_MAP", "Random map"},
    // The countdown of a timed goal: "Time left: 4 of 5".
    {u"IDS_TIMER", "Time left: "},
    {u"IDS_FROM", " of "},
    // The end of a game, and the resource bar's warning.
    {u"IDS_YOU_DEAD", "You have been defeated"},
    {u"IDS_PLAYER", "Player "},
    {u"IDS_WIN", " is victorious"},
    {u"IDS_DEMANDHOUSE", "Build more dwellings: the population has reached its limit"},
    // The command panel: unit information, building costs and the buttons' tooltips.
    {u"IDS_UNIT_SELECT_THIS_GROUP", "Keep only: "},
    {u"IDS_UNIT_SELECTED", "units selected"},
    {u"IDS_UNIT_EXPERIENCE", "Experience"},
    {u"IDS_GRENADE", "Grenades:"},
    {u"MPS_RUSSIA_0", "Russia"},
    {u"MPS_ENGLAND_1", "Great Britain"},
    {u"MPS_FRANCE_2", "France"},
    {u"MPS_GERMANY_3", "Germany"},
    {u"MPS_AUSTRIA_4", "Austria-Hungary"},
    {u"MPS_NULL", "Neutral"},
    // The map's own side in the editor's side choices.
    {u"NEUTRAL", "Neutral"},
    // The map editor.
    {u"IDS_EDITOR_SURE", "Are you sure?"},
    {u"IDS_EDITOR_NO_NATION", "-Disabled-"},
    {u"IDS_EDITOR_SIZE_SMALL", "Small"},
    {u"IDS_EDITOR_SIZE_MEDIUM", "Medium"},
    {u"IDS_EDITOR_SIZE_LARGE", "Large"},
    {u"IDS_EDITOR_CHOSEN_HOUSE", "Chosen building:"},
    {u"IDS_EDITOR_NATION", "Nation:"},
    {u"IDS_EDITOR_PLAYER", "Player:"},
    {u"IDS_EDITOR_PHASE", "Phase:"},
    {u"IDS_EDITOR_PHASE_BUILD1", "Construction 1"},
    {u"IDS_EDITOR_PHASE_BUILD2", "Construction 2"},
    {u"IDS_EDITOR_PHASE_BUILD3", "Construction 3"},
    {u"IDS_EDITOR_PHASE_BUILD4", "Construction 4"},
    {u"IDS_EDITOR_PHASE_STANDING", "Standing"},
    {u"IDS_EDITOR_PHASE_RUIN1", "Ruin 1"},
    {u"IDS_EDITOR_PHASE_RUIN2", "Ruin 2"},
    {u"IDS_EDITOR_SEA", "Sea"},
    {u"IDS_EDITOR_RIVER", "River"},
    {u"IDS_EDITOR_HOUSE_COUNT", "Buildings on the map:"},
    {u"IDS_EDITOR_UNIT_COUNT", "Units on the map:"},
    {u"IDS_EDITOR_PICTURES_ON_SCREEN", "Ground pictures on the screen:"},
    {u"IDS_EDITOR_PICTURES_ON_MAP", "Ground pictures on the map:"},
    {u"IDS_EDITOR_HOUSES_NEED_PLAYER", "Buildings belong to a player: add one under Properties first"},
    {u"IDS_CHANGEMODE_CANT", "Leave the current mode first"},
    {u"IDS_ANIMATIONEDIT_ENABLE", "Ground pictures: a click lays the chosen one"},
    {u"IDS_ADVANCEDPATHEDIT_ENABLE", "Passability: a click blocks a cell, Ctrl and a click frees it"},
    {u"IDS_ADVANCEDPATHEDIT_DISABLE", "Passability editing is off"},
    {u"IDS_ADVANCEDPATHEDIT_CANT", "Passability cannot be edited in heights mode"},
    // The random-map screen: its labels, the player counts, start resources, computer levels and
    // teams, and the random map's goal.
    // The save and load windows' notices; "%s" is the file's name.
    {u"IDS_SAVE_NAME_INVALID", "A save name is 1 to 15 letters, digits or underscores."},
    {u"IDS_SAVE_FAILED", "The game could not be saved as %s. The previous file of that name is unchanged."},
    {u"IDS_LOAD_NOT_OPENED", "The file %s cannot be opened."},
    {u"IDS_LOAD_MAP_FAILED", "The map %s could not be loaded."},
    {u"IDS_LOAD_SCREEN_MODE", "The screen mode of the settings is unknown; the game is not loaded."},
    {u"IDS_LOAD_DAMAGED", "The save %s is damaged or is not a save of this game; it cannot be loaded."},
    {u"IDS_LOAD_FAILED", "The save %s could not be loaded."},
    {u"IDS_GAME_START_FAILED", "The game could not be started: ReportError.log says why."},
    {u"IDS_PROFILES_REFUSED", "The profile file cannot be read. Replace it with the profiles shown here? No keeps it as it is."},
    {u"SP_LABEL_KOL_PL", "Players:"},
    {u"SP_LABEL_RESOURCES", "Resources:"},
    {u"SP_NPL_2", "2"},
    {u"SP_NPL_3", "3"},
    {u"SP_NPL_4", "4"},
    {u"SP_NPL_5", "5"},
    {u"SP_NPL_6", "6"},
    {u"SP_NPL_7", "7"},
    {u"SP_NPL_8", "8"},
    {u"SP_RES_0", "Few"},
    {u"SP_RES_1", "Normal"},
    {u"SP_RES_2", "Many"},
    {u"MP_LEVEL0", "Empty"},
    {u"MP_LEVEL1", "Computer: easy"},
    {u"MP_LEVEL2", "Computer: normal"},
    {u"MP_LEVEL3", "Computer: hard"},
    {u"MP_KOMMAND0", "-"},
    {u"MP_KOMMAND1", "1"},
    {u"MP_KOMMAND2", "2"},
    {u"MP_KOMMAND3", "3"},
    {u"MP_KOMMAND4", "4"},
    {u"MP_KOMMAND5", "5"},
    {u"MP_KOMMAND6", "6"},
    {u"MP_KOMMAND7", "7"},
    {u"MP_KOMMAND8", "8"},
    {u"IDS_RANDOM_ZADANIE", "Defeat every enemy on the map."},
    {u"IDS_COST", " - cost: "},
    {u"IDS_FOOD", "food "},
    {u"IDS_GOLD", "gold "},
    {u"IDS_WOOD", "wood "},
    {u"IDS_IRON", "iron "},
    {u"IDS_OIL", "oil "},
    // The market's messages and tooltips, the diplomacy window and the statistics screen.
    {u"IDS_SELL", "Sold: "},
    {u"IDS_BUY", "Bought: "},
    {u"IDS_CHANGE_AUTO", "The market trades the offer every 20 turns"},
    {u"IDS_SEND_TO_PLAYER", "Sent to "},
    {u"IDS_RECEIVE_FROM_PLAYER", "Received from "},
    {u"IDS_MARKET_SELL_FOOD", "Offer food (Shift: 1000, Ctrl: 10000; right click: less)"},
    {u"IDS_MARKET_SELL_GOLD", "Offer gold (Shift: 1000, Ctrl: 10000; right click: less)"},
    {u"IDS_MARKET_SELL_IRON", "Offer iron (Shift: 1000, Ctrl: 10000; right click: less)"},
    {u"IDS_MARKET_SELL_WOOD", "Offer wood (Shift: 1000, Ctrl: 10000; right click: less)"},
    {u"IDS_MARKET_SELL_OIL", "Offer oil (Shift: 1000, Ctrl: 10000; right click: less)"},
    {u"IDS_MARKET_BUY_FOOD", "Buy food (right click: clear the offer)"},
    {u"IDS_MARKET_BUY_GOLD", "Buy gold (right click: clear the offer)"},
    {u"IDS_MARKET_BUY_IRON", "Buy iron (right click: clear the offer)"},
    {u"IDS_MARKET_BUY_WOOD", "Buy wood (right click: clear the offer)"},
    {u"IDS_MARKET_BUY_OIL", "Buy oil (right click: clear the offer)"},
    {u"IDS_MARKET_CHANGE", "Trade the offer now"},
    {u"IDS_MARKET_CHANGEALWAYS", "Trade the offer every 20 turns"},
    {u"IDS_MARKET_SENDTOPLAYER", "Send the offer to the chosen player"},
    {u"IDS_DIPLOMACY_PLAYERNAME", "Player"},
    {u"IDS_DIPLOMACY_PLAERS_RELATION", "Relations"},
    {u"IDS_DIPLOMACY_OUR", "Ours"},
    {u"IDS_DIPLOMACY_TO_US", "Theirs"},
    {u"IDS_STAT_TOTAL", "Total"},
    {u"IDS_STAT_LOSSES", "Lost"},
    {u"IDS_STAT_KILLED", "Destroyed"},
    {u"IDS_STAT_EXTRACTED_RESOURCES", "Extracted"},
    {u"IDS_STAT_SPENDED_RESOURCES", "Spent"},
    {u"IDS_STAT_BUIED_RESOURCES", "Bought"},
    {u"IDS_STAT_SOLD_RESOURCES", "Sold"},
    {u"IDS_STAT_UNITS", "Units"},
    {u"IDS_STAT_HOUSES", "Buildings"},
    {u"IDS_STAT_NATION", "Nation"},
    {u"IDS_STAT_DURATION", "Time played"},
    {u"IDS_STAT_POINTS", "Score"},
    {u"IDS_HOUSE_REQUIRE_FOR_BUILD", "Needs first: "},
    {u"IDS_STROKE", ", "},
    {u"IDS_PONTON", "Pontoon bridge"},
    {u"IF_ONLY_FIRE", "Fire from range only (F)"},
    {u"IF_ONLY_FIGHT", "Close in and fight (H)"},
    {u"IF_ONLY_GRFIGHT", "Fight with grenades (G)"},
    {u"IF_ONLY_AUTOATTACK", "Choose the attack by yourselves (J)"},
    // The buttons above the minimap.
    {u"IDS_SHOW_ZADANIE", "Mission goals"},
    {u"IDS_ECONOM_ASSISTANT", "Economy assistant on or off"},
    {u"IDS_WAR_ASSISTANT", "War assistant on or off"},
    {u"IDS_HELP", "Hints"},
    {u"IDS_OPTIONS", "Game menu"},
    {u"IDS_MINIMAP_HIDE", "Hide the minimap"},
    {u"IDS_MINIMAP_SHOW", "Show the minimap"},
    // The game options window.
    {u"IDS_GOP_MOUSE_SCROLLING", "Mouse scrolling"},
    {u"IDS_GOP_KBD_SCROLLING", "Keyboard scrolling"},
    {u"IDS_GOP_LANDSCAPE_FILTER", "Smooth landscape"},
    {u"IDS_GOP_POOR_ANIMATION", "Reduced animation"},
    {u"IDS_GOP_REFLECTIONS", "Water reflections"},
    {u"IDS_GOP_ECONOM_ADV", "Economy assistant"},
    {u"IDS_GOP_ECONOM_1", "Builds new buildings"},
    {u"IDS_GOP_ECONOM_2", "Trains workers"},
    {u"IDS_GOP_ECONOM_3", "Trains other units"},
    {u"IDS_GOP_ECONOM_4", "Carries out research"},
    {u"IDS_GOP_ECONOM_5", "Repairs buildings"},
    {u"IDS_GOP_ECONOM_6", "Trades at the market"},
    {u"IDS_GOP_WAR_ADV", "War assistant"},
    {u"IDS_GOP_WAR_1", "Leads idle units"},
    {u"IDS_GOP_WAR_2", "Defends the base"},
    {u"IDS_GOP_WAR_3", "Attacks the enemy"},
    {u"IDS_GOP_WAR_4", "Sends scouts ahead"},
    {u"IDS_GOP_WAR_5", "Plan"},
    {u"IDS_GOP_WAR_TPL_1", "Hold the line"},
    {u"IDS_GOP_WAR_TPL_2", "Defend in depth"},
    {u"IDS_GOP_WAR_TPL_3", "Balanced"},
    {u"IDS_GOP_WAR_TPL_4", "Raids"},
    {u"IDS_GOP_WAR_TPL_5", "General offensive"},
    {u"IDS_GOP_WAR_TPL_6", "Total war"},
    {u"IDS_DEFEND_ONLY", "Hold and defend only (D)"},
    {u"IDS_GROUP_SHOW", "Show or hide the groups"},
    {u"IDS_GROUP_NUMBER", "Group"},
};

} // namespace

// The joined list is built at the first call and kept for the rest of the program, so later calls
// only hand out a view of it. The view stays valid because the vector is static and const: it is
// neither destroyed while the program runs normally nor able to grow and move its elements. If the
// list were an ordinary local, the returned span would point at freed memory. The language also
// guarantees that two threads making the first call together build the list once.
std::span<const SampleString> SampleStrings()
{
    // The modules' own tables follow the common one.
    static const std::vector<SampleString> all = [] {
        // Starts as a copy of the whole common table, because the array itself has a fixed size
        // and cannot take the modules' entries.
        std::vector<SampleString> v(std::begin(kStrings), std::end(kStrings));
        // The tables are appended in the order written: building panel, network screen, editor
        // tools. An id that stood in two tables would therefore be handed to SetString twice, the
        // later table's text last. To join another module's table, add its function to this list;
        // FillStringTable and WriteStringTable need no change. The three functions must return the
        // same type, since a braced list in a loop has a single element type.
        for (auto more : {BuildingPanelStrings(), NetScreenStrings(), EditorToolStrings()})
            v.insert(v.end(), more.begin(), more.end());
        return v;
    }();
    // The vector turns into a span here without copying an entry.
    return all;
}

// Puts every sample string into the table given by the caller, common entries first. It does not
// clear the table beforehand, so a caller who wants the sample strings alone passes a new one, as
// WriteStringTable does. Nothing is written to disk, which lets code that only needs the texts in
// memory do without a game folder.
void FillStringTable(TResStrings& table)
{
    // Only the text is converted, because the ids are UTF-16 literals already. Plain ASCII keeps
    // its length: the seven bytes of "Player ", with its closing space, become seven UTF-16 units.
    // A text with other letters has to be stored as UTF-8 in its source file, or the conversion
    // would read the wrong characters.
    for (const SampleString& s : SampleStrings())
        table.SetString(s.id, plat::Utf8ToUtf16(s.text));
}

// Builds the table, serializes it and writes the result in one go. The file's layout is decided by
// Serialize alone, so a change of format needs no change here. The result is that of
// WriteFileBytes: false when the folder or the file cannot be made, which has been logged by then.
bool WriteStringTable(const std::string& outDir)
{
    TResStrings table;
    FillStringTable(table);
    // Kept in a named variable because WriteFileBytes takes a bare pointer and a size; the bytes
    // must live until that call returns.
    const std::vector<std::uint8_t> bytes = table.Serialize();
    // The path is relative to outDir, and the Data folder is created if needed, so this also works
    // when WriteFolderTree has not run before.
    return WriteFileBytes(outDir, "Data/korvela_res.grf", bytes.data(), bytes.size());
}

} // namespace sampledata
