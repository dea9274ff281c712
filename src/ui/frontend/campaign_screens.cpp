/*
 * Runs the campaign list screen and the mission screen of the chosen campaign. The list screen
 * keeps two list boxes in step, visible titles and hidden file names, so a selected row leads back
 * to a file, which is read again and becomes current. The current campaign lives in
 * s_CampaignFile, g_CampaignHeader and g_CampaignMissionDone, which outlast the windows. On the
 * way to the missions the file is read first, then the progress, which is matched against the
 * header's missions, and the screen is built last from both.
 */
#include "ui/frontend/campaign_screens.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/error_log.h"
#include "core/fonts.h"
#include "devices/music.h"
#include "platform/paths.h"
#include "ui/frontend/menus.h"
#include "ui/frontend/net_profiles.h"
#include "ui/frontend/single_player.h"
#include "ui/setup_screen.h"
#include "ui/widgets/button.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/picture_windows.h"
#include "ui/widgets/text_windows.h"
#include "ui/widgets/window.h"
#include "ui/widgets/window_stack.h"

TCampaign g_CampaignHeader;
std::vector<std::uint8_t> g_CampaignMissionDone;

namespace {

constexpr std::uint32_t kKeyEnter = 13;
constexpr std::uint32_t kKeyEscape = 27;
constexpr std::uint32_t kDescriptionColour = 0xC8C8C8;
constexpr const char* kCampaignFolder = "Data\\Campaigns\\";
// At most 40 bytes of a campaign's file name are kept.
constexpr std::size_t kCampaignNameBytes = 40;

constexpr std::uint32_t kTagTitles = 231;
constexpr std::uint32_t kTagNames = 232;
constexpr std::uint32_t kTagDescription = 233;
constexpr std::uint32_t kTagPicture = 234;

// The music of the first eight rows of the campaign list.
constexpr int kRowMusic[8] = {0, 20, 17, 18, 19, 16, 0, 0};

// The chosen campaign's file name without ".cmp" (at most 40 bytes).
std::string s_CampaignFile;

// Gives the first child carrying the tag. A null window or an empty child slot is passed over, so
// callers need only test the result for null.
TWindow* ChildTagged(TContainer* window, std::uint32_t tag)
{
    for (int i = 0; window != nullptr && i < window->m_ChildCount; ++i)
        if (window->m_Children[i] != nullptr && window->m_Children[i]->m_ObjectMode == tag)
            return window->m_Children[i];
    return nullptr;
}

// The tag alone does not prove a widget's class, so m_Kind is compared before the static_cast. A
// child with the right tag but another kind counts as not found.
template <class T>
T* Tagged(std::uint32_t tag, std::uint8_t kind)
{
    TWindow* w = ChildTagged(g_MainMenuWindow, tag);
    return w != nullptr && w->m_Kind == kind ? static_cast<T*>(w) : nullptr;
}

// Keeps the low byte of each unit. This undoes Wide even for bytes above 127: where char is
// signed, Wide turns byte 0xE9 into 0xFFE9, and the cut here gives 0xE9 back, so a file name
// survives its stay in the list box.
std::string Narrow(const char16_t* text)
{
    std::string out;
    for (; text != nullptr && *text != 0; ++text)
        out += static_cast<char>(*text);
    return out;
}

std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// Directory order is unspecified, so the names are sorted to give the campaign rows, and the music
// tied to them, a steady order. An unreadable folder yields an empty list. The extension test is
// case-sensitive, and the size test drops a file called just ".cmp".
std::vector<std::string> CampaignFiles()
{
    std::vector<std::string> names;
    std::error_code ec;
    std::filesystem::directory_iterator it(plat::ResolvePath("Data/Campaigns"), ec);
    if (ec)
        return names;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        const std::string name = it->path().filename().string();
        if (it->is_regular_file(ec) && name.size() > 4 && name.ends_with(".cmp"))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::u16string ProfileName()
{
    return NetProfileText(g_NetProfile.name);
}

// Run before a selection is read, so that a campaign without a picture does not show the one
// chosen before it.
void ForgetCampaignPicture()
{
    if (TWindow* picture = ChildTagged(g_MainMenuWindow, kTagPicture))
        picture->m_Picture.reset();
}

} // namespace

std::string CurrentCampaignName()
{
    return s_CampaignFile;
}

// Only the header is emptied. The chosen file name stays, and LoadCampaignList can still fall back
// on it.
void ClearCurrentCampaign()
{
    g_CampaignHeader = TCampaign{};
}

void ResetCampaignScreens()
{
    s_CampaignFile.clear();
    g_CampaignHeader = TCampaign{};
    g_CampaignMissionDone.clear();
}

// Row 1 gives track 20 and row 8 gives -1. Track 0 is a real entry of the table, so callers must
// test for a negative result, not for zero.
int CampaignMusicOfRow(int row)
{
    return row >= 0 && row < 8 ? kRowMusic[row] : -1;
}

// Builds the widgets first and selects the first campaign last, because SelectCampaign finds the
// name list, picture and description by their tags. Without a readable campaign the screen keeps
// its buttons and an empty list, and no description view is made.
void OpenCampaignScreen()
{
    g_SpScreen = SP_SCREEN_CAMPAIGNS;
    TInterfaceArchiveSwap archive(SINGLE_PLAY_ARCHIVE_PATH);
    TContainer* window = OpenSinglePlayerBackground(SP_SCREEN_CAMPAIGNS);
    if (window == nullptr)
        return;
    AddScreenButton(window, "btn_applay.bmp", 245, 596, kKeyEnter, CampaignApplyButton);
    AddScreenButton(window, "btn_menu.bmp", 102, 596, kKeyEscape, SinglePlayerBack);
    for (const char* sky : {"SkyLeft_", "SkyRight_"})
        if (auto* clouds = window->AddOwnedChild(new TInfPicture(sky), "OpenCampaignScreen")) {
            clouds->m_PlayMode = INF_FORWARD;
            clouds->m_Loop = 1;
            clouds->m_Speed = 0.2f;
        }
    auto* titles = window->AddOwnedChild(new TListBox(), "OpenCampaignScreen");
    auto* names = window->AddOwnedChild(new TListBox(), "OpenCampaignScreen");
    if (titles == nullptr || names == nullptr)
        return;
    titles->m_ObjectMode = kTagTitles;
    StyleListBox(titles, 44, 237, 419, 329, SinglePlayerListStyle(10, 0), 8, 329 - 18);
    titles->m_OnSelect = SelectCampaign;
    titles->m_Selected = -1;
    titles->MarkPicturesForRelease();
    // This list is never shown or clicked. It holds the file name belonging to each title row.
    names->m_ObjectMode = kTagNames;
    names->m_Visible = 0;
    names->m_Enabled = 0;
    if (auto* picture = window->AddOwnedChild(new TStaticText(), "OpenCampaignScreen")) {
        picture->m_ObjectMode = kTagPicture;
        picture->m_X = 629;
        picture->m_Y = 213;
        picture->m_W = 225;
        picture->m_H = 225;
    }
    window->MarkPicturesForRelease();
    // A refused file adds to neither list, so row n of the titles and row n of the names stay the
    // same campaign. The name is stored without its last four bytes, "a.cmp" as "a", and a
    // campaign without a title shows its file name instead.
    for (const std::string& file : CampaignFiles()) {
        TCampaign campaign;
        if (!ReadCampaignFile(kCampaignFolder + file, campaign))
            continue;
        titles->AddString(campaign.title.empty() ? Wide(file).c_str() : campaign.title.c_str());
        names->AddString(Wide(file.substr(0, file.size() - 4)).c_str());
    }
    if (titles->ItemCount() == 0)
        return;
    titles->m_Selected = 0;
    names->m_Selected = 0;
    if (auto* view = window->AddOwnedChild(new TTextView(), "OpenCampaignScreen")) {
        view->m_ObjectMode = kTagDescription;
        view->m_X = 485;
        view->m_Y = 510;
        view->m_W = 524;
        view->m_H = 200;
        view->SetFont(g_hFont2, kDescriptionColour);
        // The rectangles are relative to the view. With 524 by 200, the text ends at x 479 and y
        // 190, the up arrow spans x 497 to 524 and y 34 to 55, and the down arrow y 149 to 167.
        const std::int32_t rect[4] = {5, 12, view->m_W - 45, view->m_H - 10};
        view->SetViewRect(rect);
        const std::int32_t up[4] = {view->m_W - 27, 34, view->m_W, 55};
        const std::int32_t down[4] = {view->m_W - 27, view->m_H - 51, view->m_W, view->m_H - 33};
        view->SetScrollRects(up, down);
        view->m_LineHeight = 17;
        view->SetScrollChild(new TStaticText(PICTURE_PRIVATE, "SP_DvizokList.bmp"));
    }
    // Writing m_Selected above calls nothing, so the first row's description, picture and music
    // need this direct call.
    SelectCampaign(titles, 0, 0);
}

// Nothing about the current campaign changes until its file has been read: an invalid row or a
// refused file returns early and leaves the previous one current.
void SelectCampaign(TListBox* list, std::int32_t, std::int32_t)
{
    ForgetCampaignPicture();
    TListBox* names = Tagged<TListBox>(kTagNames, WK_LIST_BOX);
    if (list == nullptr || names == nullptr || list->m_Selected < 0 || list->m_Selected >= names->ItemCount())
        return;
    names->m_Selected = list->m_Selected;
    std::string name = Narrow(names->GetSelectedString());
    if (name.size() > kCampaignNameBytes)
        name.resize(kCampaignNameBytes);
    TCampaign campaign;
    if (!ReadCampaignFile(kCampaignFolder + name + ".cmp", campaign))
        return;
    s_CampaignFile = name;
    g_CampaignHeader = campaign;
    // One clear flag per mission, so the flags fit the new header at once. The stored progress
    // replaces them when the missions are opened.
    g_CampaignMissionDone.assign(campaign.missions.size(), 0);
    if (auto* view = Tagged<TTextView>(kTagDescription, WK_TEXT_VIEW))
        view->SetText(campaign.description.c_str(), 1);
    if (TWindow* picture = ChildTagged(g_MainMenuWindow, kTagPicture); picture != nullptr && !campaign.picture.empty()) {
        // Swapped here as well because this also runs as the list's callback, long after the swap
        // in OpenCampaignScreen has ended.
        TInterfaceArchiveSwap archive(SINGLE_PLAY_ARCHIVE_PATH);
        picture->m_Picture = LoadInterfacePicture(TPictureEntry(campaign.picture.c_str()));
        if (picture->m_Picture == nullptr)
            ReportError2("SelectCampaign: no picture ", campaign.picture);
    }
    // A track already playing is not started over: going from row 6 to row 7, both track 0, leaves
    // the music running.
    const int track = CampaignMusicOfRow(list->m_Selected);
    if (track >= 0 && GetMusicTrack() != track)
        PlayMusic(static_cast<std::uint8_t>(track));
}

namespace {

// Reads the campaign's file, makes it the current campaign and opens its mission screen with the
// current profile's progress.
void OpenCampaignMissions(const std::string& name)
{
    s_CampaignFile = name;
    TCampaign campaign;
    if (!s_CampaignFile.empty() && ReadCampaignFile(kCampaignFolder + s_CampaignFile + ".cmp", campaign))
        g_CampaignHeader = campaign;
    // The pattern's folder part is what the mission screen puts before each mission's file name,
    // so it must be set before that screen opens.
    g_MissionPattern = kCampaignFolder + s_CampaignFile + "\\*.mis";
    ReadCampaignProgress(ProfileName(), s_CampaignFile);
    OpenCampaignMissionScreen();
}

} // namespace

// The lambda captures nothing and reads s_CampaignFile when the deferred change runs, not when the
// button is pressed.
void CampaignApplyButton(TButton*, std::int32_t, std::int32_t)
{
    // The campaign chosen on this screen, not one a game may have left current.
    DeferScreenChange([] { OpenCampaignMissions(s_CampaignFile); });
}

void LoadCampaignList(int, int, int)
{
    // After a game: the campaign of the game that ended, whether it was started or loaded.
    std::string campaign = SinglePlayerServices().currentCampaign();
    if (campaign.empty())
        campaign = s_CampaignFile;
    OpenCampaignMissions(campaign);
}

// The flags are matched against g_CampaignHeader, so the header must already be that of the
// campaign named here.
bool ReadCampaignProgress(const std::u16string& player, const std::string& campaign)
{
    return ReadCampaignProgressFile(player, campaign, g_CampaignHeader, g_CampaignMissionDone);
}

void SaveCampaignProgress(const std::u16string& player, const std::string& mission)
{
    // Filed under the campaign of the mission won; the campaign last browsed is another matter.
    AppendCampaignProgress(player, SinglePlayerServices().currentCampaign(), mission);
}

// Lists the missions open to the player, using the header, flags and pattern that
// OpenCampaignMissions has set. Titles and file names again go into two parallel lists.
void OpenCampaignMissionScreen()
{
    g_SpScreen = SP_SCREEN_CAMPAIGN_MISSIONS;
    TInterfaceArchiveSwap archive(SINGLE_PLAY_ARCHIVE_PATH);
    TContainer* window = OpenSinglePlayerBackground(SP_SCREEN_CAMPAIGN_MISSIONS);
    if (window == nullptr)
        return;
    BuildMissionScreenChildren(window, true);
    window->MarkPicturesForRelease();
    TListBox* titles = MissionTitleList();
    TListBox* files = MissionFileList();
    if (titles == nullptr || files == nullptr)
        return;
    std::string folder = g_MissionPattern;
    // Cuts the five characters of the mask: "Data\Campaigns\a\*.mis" becomes "Data\Campaigns\a\".
    if (folder.ends_with("*.mis"))
        folder.resize(folder.size() - 5);
    const std::vector<int> listed = ListedCampaignMissions(g_CampaignHeader, g_CampaignMissionDone);
    // Holds the mission index of each row really added. If missions 0, 2 and 3 are listed but 2
    // cannot be read, shown is {0, 3} and mission 3 sits in row 1. Preselecting from listed
    // instead would give row 2, which does not exist.
    std::vector<int> shown;
    for (int m : listed) {
        const TCampaignMission& mission = g_CampaignHeader.missions[static_cast<std::size_t>(m)];
        TMissionSummary summary;
        if (mission.file.size() <= 4 || !ReadMissionSummary(folder + mission.file, summary))
            continue;
        titles->AddString(summary.title.c_str());
        files->AddString(Wide(mission.file.substr(0, mission.file.size() - 4)).c_str());
        // SetItemData is given no row number, so it comes right after the AddString of the mission
        // it colours.
        if (static_cast<std::size_t>(m) < g_CampaignMissionDone.size() && g_CampaignMissionDone[static_cast<std::size_t>(m)])
            titles->SetItemData(CAMPAIGN_DONE_ROW_COLOUR);
        shown.push_back(m);
    }
    const int row = PreselectedCampaignRow(shown, g_CampaignMissionDone);
    // When every shown mission is done, or none is shown, the row is -1 and no mission is
    // preselected.
    if (row >= 0) {
        titles->m_Selected = static_cast<std::int16_t>(row);
        files->m_Selected = static_cast<std::int16_t>(row);
        titles->UpdateScroll();
        ShowSelectedMissionInfo(titles, 0, 0);
    }
    AddLoadingGauge(window, 54, 688, 22, 11, 446, 35);
}
