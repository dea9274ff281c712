#pragma once
// The coarse index every target search reads: the units and the standing buildings filed in
// cells of 480 x 240 pixels, so that a unit's range covers few cells. The unit grid is refilled
// every 33 cycles, so a unit that moved since is found in its old cell; the building grid gets
// every standing building each cycle and is emptied every 62.
//
// A cell's building entries are kept as the cycles filed them, since the save writes them all and
// the checksum counts them; but one cycle's filing is nearly always the last one's again, so the
// cycles are kept as runs of one filing and how often it came, and a cycle that files as the last
// one did only counts. The searches read each building of a cell once, in the order it was first
// filed there: they keep the first of equally near buildings, so a building's later entries never
// change what they find.
//
// Threads: main thread only (the game cycle).
#include <cstdint>
#include <vector>

class THouse;
class THouseType;
class TUnit;

class TTargetGrid {
public:
    TTargetGrid() = default;
    virtual ~TTargetGrid() = default;
    TTargetGrid(const TTargetGrid&) = delete;
    TTargetGrid& operator=(const TTargetGrid&) = delete;

    // Sizes the grids for the current map (columns x rows + 200 empty cells each).
    void Reset();
    void ClearUnits();
    void ClearHouses();
    void ClearBoth();
    // The cell of a pixel point, or -1 outside the grid.
    std::int64_t CellOf(float x, float y) const;
    // Cells in a row and rows.
    std::int32_t Columns() const { return m_Columns; }
    std::int32_t Rows() const { return m_Rows; }
    void AddUnit(TUnit* unit);
    void AddHouse(THouse* house);
    // Takes every entry of a unit out: a deleted unit must not be found in the cycles its entry
    // would otherwise live.
    void RemoveUnit(const TUnit* unit);
    // Appends an entry to a cell as filed before (a loaded game's grid); false outside the grid.
    bool PutUnit(std::size_t cell, TUnit* unit);
    bool PutHouse(std::size_t cell, THouse* house);
    const std::vector<TUnit*>& UnitsAt(std::size_t cell) const { return m_Units[cell]; }
    // Each building filed in the cell since it was last emptied, once, in the order first filed.
    const std::vector<THouse*>& HousesAt(std::size_t cell) const { return m_Houses[cell]; }
    // How many entries the cell holds, a building counted each time it was filed.
    std::uint32_t HouseEntriesAt(std::size_t cell) const { return m_HouseEntries[cell]; }
    // Every entry of every cell in filing order, as a grid that kept them all would list them.
    std::vector<std::vector<THouse*>> AllHouseEntries() const;
    std::size_t CellCount() const { return m_Units.size(); }

    static constexpr std::int32_t kCellWidth = 480;
    static constexpr std::int32_t kCellHeight = 240;
    static constexpr float kInverseWidth = 1.0f / 480.0f;
    static constexpr float kInverseHeight = 1.0f / 240.0f;

private:
    // One entry as filed, with what its cell was reckoned from: an entry matches a later filing of
    // the same building only while the building stands where it stood as the same type. An entry
    // put from a save names its cell outright and never matches.
    struct TFiledHouse {
        THouse* house = nullptr;
        const THouseType* type = nullptr;
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::int64_t cell = -1; // -1: outside the grid, filed nowhere
        bool put = false;
    };
    // m_Filed[begin, begin + length) filed `repeats` times over.
    struct TFilingRun {
        std::size_t begin = 0;
        std::size_t length = 0;
        std::uint32_t repeats = 1;
    };
    void OpenFiling();
    // The building is the next entry of the run this cycle follows, filed as then: it is counted
    // as filed again. False (nothing changed) otherwise.
    bool RefiledAsBefore(const THouse* house);
    // AddHouse's long way: opens the cycle's filing, then follows the run or parts from it.
    void FileHouse(THouse* house);
    void RunOfFollowedPart(std::size_t more);
    void FileEntry(const TFiledHouse& entry);
    void ForgetHouseEntries();

    std::int32_t m_Columns = 0;
    std::int32_t m_Rows = 0;
    std::vector<std::vector<TUnit*>> m_Units;
    std::vector<std::vector<THouse*>> m_Houses;
    std::vector<std::uint32_t> m_HouseEntries;
    std::vector<TFiledHouse> m_Filed;
    std::vector<TFilingRun> m_Runs;
    // The cycle being filed (by the cycle counter; any cut gives the same entries, cycles only make
    // the runs repeat). While it files as the last run did, m_Position is how far it came in that
    // run; once it parts from it (or had none to follow) its own run is the last, filed once.
    bool m_CycleOpen = false;
    std::uint32_t m_Cycle = 0;
    bool m_Following = false;
    bool m_OwnRun = false;
    std::size_t m_Position = 0;
};

extern TTargetGrid g_TargetGrid;
// Relations of the eight players as the game started: 1 on the diagonal, 0 elsewhere.
extern std::uint8_t g_DiplomacyMatrix[8][8];

// The live units of every player still in the game.
std::uint32_t CountAllUnits();
// Files a unit (its point inside the map) or a building in its cell of the grid.
void AddUnitToTargetGrid(TUnit* unit);
void AddHouseToTargetGrid(THouse* house);
// Sizes and empties both grids for the map just loaded.
void ResetTargetGrid();

class TOfStreamMemory;
class TIfStreamMemory;
// The grid's entries as a save holds them: the cell, the owner's slot (8: the neutral ones) and
// the unit's place in its owner's list or the building's index in its owner's array. The unit
// grid keeps where each unit stood at the last refill, so it cannot be filed again from the units.
struct TTargetGridEntry {
    std::uint32_t cell = 0;
    std::uint8_t slot = 0;
    std::uint32_t index = 0;
};
struct TTargetGridImage {
    std::vector<TTargetGridEntry> units;
    std::vector<TTargetGridEntry> houses;
};
void SaveTargetGrid(TOfStreamMemory& out);
// False (logged) when the entries are cut short or their counts run past the data.
bool ReadTargetGrid(TIfStreamMemory& in, TTargetGridImage& image);
// What the entries are held against: the grid's cells for the map, and per slot (the eight players,
// then the neutral side) its units in list order and its buildings.
struct TTargetGridCounts {
    std::size_t cells = 0;
    std::uint32_t units[9] = {};
    std::uint32_t houses[9] = {};
};
std::size_t TargetGridCellCount(std::uint32_t mapWidth, std::uint32_t mapHeight);
// false (logged) when an entry names a cell past the grid or a unit or building past its slot's
// count. The load's rule; the check of a save applies it to the counts the save gives.
bool CheckTargetGridImage(const TTargetGridImage& image, const TTargetGridCounts& counts);
// Files the entries again once the units and buildings are in; false (logged, nothing filed) when
// an entry names nothing.
bool RestoreTargetGrid(const TTargetGridImage& image);
// Without a saved grid: every unit and standing building filed where it stands now.
void RefillTargetGrid();
