#pragma once
// The picture gallery screen: two category lists, the exhibits of the chosen pair, the exhibit's
// pictures leafed through with Next and Prev, and its text. Opened from the front menu; Back
// returns to it. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "ui/frontend/museum.h"

class TButton;
class TChoiceBox;
class TContainer;
class TStaticText;
class TTextView;

constexpr const char* MUSEUM_ARCHIVE_PATH = "Data\\Museum\\Museum.les";
constexpr const char* MUSEUM_PICTURES_PATH = "Data\\Museum\\Pictures.les";

// The height of the exhibit list for a number of matching exhibits: a row each and the box's own
// row, six rows at most before it scrolls.
std::int32_t MuseumExhibitListHeight(std::int32_t nameCount);

class TMuseumScreen : public TMuseumList {
public:
    // Reads the gallery file; a file that is not loaded logs "Cant load museum" and the screen
    // shows no exhibits.
    explicit TMuseumScreen(const char* path);
    ~TMuseumScreen() override;

    // The exhibits of the chosen category pair, in file order; the first is shown.
    void RebuildMatches();
    // Shows the match at `selected`; false (nothing shown) when there is no such match.
    bool SelectMatch();
    // The next or previous picture of the shown exhibit, wrapping around; false without pictures.
    bool NextPicture();
    bool PrevPicture();
    // Builds the screen on the first call and brings it up to date on later ones. Never from
    // inside a callback of the screen's own windows (those defer it).
    void Show();

    TMuseumEntry* m_Current = nullptr;
    std::int32_t m_Filter1 = 0;
    std::int32_t m_Filter2 = 0;
    std::int32_t m_Selected = -1;
    std::vector<std::u16string> m_Names;
    std::vector<TMuseumEntry*> m_Matches;
    std::int32_t m_Picture = 0;
    // The exhibit list stays as it is at the next Show (an exhibit was picked or a picture turned).
    bool m_KeepList = false;

    // The screen's windows, owned by m_Window; null while not built.
    TContainer* m_Window = nullptr;
    TStaticText* m_PictureWindow = nullptr;
    TTextView* m_TextView = nullptr;
    TChoiceBox* m_Categories1Box = nullptr;
    TChoiceBox* m_Categories2Box = nullptr;
    TChoiceBox* m_ExhibitBox = nullptr;
    TButton* m_Next = nullptr;
    TButton* m_Prev = nullptr;

private:
    void Build();
    void Update();
    void MakeNextPrev();
    void ShowPicture();
    void ShowText();
    TChoiceBox* MakeChoiceBox(std::uint16_t y, std::uint16_t listHeight);
};

// The open gallery screen (it lives as long as its window); null while closed.
extern TMuseumScreen* g_MuseumScreen;

// The front menu's gallery: closes the front menu and opens the gallery in its slot. Called from
// a deferred screen change.
void OpenMuseumScreen();

// The controls' callbacks.
void MuseumCategory1Chosen(TChoiceBox* box, std::int32_t x, std::int32_t y);
void MuseumCategory2Chosen(TChoiceBox* box, std::int32_t x, std::int32_t y);
void MuseumExhibitChosen(TChoiceBox* box, std::int32_t x, std::int32_t y);
void MuseumNext(TButton* button, std::int32_t x, std::int32_t y);
void MuseumPrev(TButton* button, std::int32_t x, std::int32_t y);
void MuseumBack(TButton* button, std::int32_t x, std::int32_t y);
