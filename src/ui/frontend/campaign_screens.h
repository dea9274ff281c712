#pragma once
// The campaign screens: the list of the campaigns under Data\Campaigns\ with their picture,
// description and music, and the missions of the chosen campaign that the player has opened,
// by the progress the current profile has stored. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "ui/frontend/campaign_file.h"

class TButton;
class TListBox;

// The campaign now chosen (no missions: none) and its file name without ".cmp"; the done flag of
// each of its missions by the current profile's progress.
extern TCampaign g_CampaignHeader;
extern std::vector<std::uint8_t> g_CampaignMissionDone;
std::string CurrentCampaignName();
// No campaign is current: a game started now ends in the front menu.
void ClearCurrentCampaign();
// The campaign screens as the front end's start finds them: no campaign chosen, read or done.
void ResetCampaignScreens();

// The game-type screen's campaign button and the way back from the campaign's missions.
void OpenCampaignScreen();
void SelectCampaign(TListBox* list, std::int32_t x, std::int32_t y);
// The campaign screen's apply button, and the end of a campaign mission's game: reads the current
// campaign, the profile's progress, and opens the campaign's missions. (The arguments are unused.)
void LoadCampaignList(int, int, int);
void CampaignApplyButton(TButton* button, std::int32_t x, std::int32_t y);
// The player's progress in the current campaign into g_CampaignMissionDone; false when the
// progress file cannot be opened (nothing is done).
bool ReadCampaignProgress(const std::u16string& player, const std::string& campaign);
// Appends the current campaign's name and the mission to the player's progress.
void SaveCampaignProgress(const std::u16string& player, const std::string& mission);
void OpenCampaignMissionScreen();
// The music track of a campaign list row; -1 when the table has none (the music stays).
int CampaignMusicOfRow(int row);
