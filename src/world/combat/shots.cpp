/*
 * Flies the shells, bombs, grenades, torpedoes and fragments of the battle from launch to impact,
 * and keeps them in one linked list that owns them. AddShot turns a gun, a unit or a bomber into
 * launch parameters, BuildShot solves the arc through the aim point, and the result joins the
 * list. UpdateShots then advances each shot by one ShotStep, which tests the path for hits and
 * deals the blast; a finished shot becomes an explosion with fragments or a gas cloud, and is
 * deleted. Type tables must be filled by ini_tshot before the first launch. Random draws come from
 * one shared sequence, so their number and order are part of the behaviour. DrawShots and the save
 * functions work on the same list.
 */
#include "world/combat/shots.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/app_state.h"
#include "core/error_log.h"
#include "core/memory_stream.h"
#include "core/random_table.h"
#include "devices/animation.h"
#include "devices/d3d_device.h"
#include "devices/image_files.h"
#include "devices/quads.h"
#include "devices/sound.h"
#include "platform/texture.h"
#include "world/combat/battle_services.h"
#include "world/combat/explosions.h"
#include "world/combat/hits.h"
#include "world/combat/timed_signs.h"
#include "world/map/map_grid.h"
#include "world/map/terrain.h"
#include "world/map/water.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/house_types.h"
#include "world/units/unit.h"
#include "world/units/upgrades.h"

// The working copy of the built-in rows, filled by FillTables. BuildShot copies what it needs into
// the shot, so a later change here does not alter shots already in flight.
TShotType g_ShotTypes[SHOT_TYPE_COUNT];
// Each row holds a count followed by that many shot types; 13 bytes leave room for at most 12
// fragments.
std::uint8_t g_FragmentSets[2][13];
// Head of a doubly linked list, newest launch first. Whoever takes a shot out of it has to delete
// it.
TShot* g_ShotList = nullptr;

namespace {

struct TShellSprite {
    plat::Texture* texture = nullptr;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
};
TShellSprite g_ShellSprites[SHOT_SPRITE_COUNT];
// Created by ShotsInit and deleted by ShotsFree; its sets are loaded on demand by ShotBankSet.
TAnimationBank* g_pShotsBank = nullptr;

constexpr double kGravity = 9.81;
// The rise of an arc over the straight line from start to aim grows with g, so this small value
// keeps a torpedo's path almost straight.
constexpr double kTorpedoGravity = 0.1;
// Also the lowest height at which ShotStep looks for a ship on a water cell.
constexpr float kTorpedoAimHeight = 55.0f;
// How far inside the border, in pixels, an aim point from outside the map is put back.
constexpr float kEdgeAllowance = 11.0f;
constexpr double kPi = 3.14159265358979323846;

// One row per type: HighArc, MuzzleSpeed, Damage, BlastRadius, SubStepScale, Sprite, Fragments,
// DrawHeightScale, TimeScale.
constexpr TShotType kBuiltInTypes[SHOT_TYPE_COUNT] = {
    {0, 300.0, 700, 100, 180.0f, 0, 1, 0.5f, 6.0f},  {0, 400.0, 900, 120, 150.0f, 1, 2, 0.5f, 3.0f},
    {1, 170.0, 400, 80, 80.0f, 0, 1, 0.3f, 1.0f},    {1, 200.0, 800, 80, 70.0f, 0, 2, 0.2f, 1.0f},
    {1, 220.0, 1500, 100, 60.0f, 1, 2, 0.2f, 1.0f},  {1, 250.0, 3000, 300, 60.0f, 2, 2, 0.2f, 1.0f},
    {1, 60.0, 100, 40, 50.0f, 3, 1, 1.0f, 3.0f},     {0, 3.0, 300, 100, 210.0f, 4, 2, 1.0f, 6.0f},
    {0, 500.0, 200, 60, 210.0f, 0, 0, 1.0f, 7.0f},   {0, 800.0, 300, 100, 20000.0f, 5, 0, 1.0f, 80.0f},
    {1, 70.0, 50, 15, 30.0f, 6, 0, 0.1f, 1.8f},      {1, 50.0, 100, 25, 30.0f, 7, 0, 0.3f, 1.8f},
    {1, 60.0, 50, 15, 30.0f, 8, 0, 0.2f, 2.0f},
};
// The leading number counts the types after it: the first row throws 6 fragments, the second 8.
// The count must be raised together with the types, and the types must be valid rows of the table
// above.
constexpr std::uint8_t kFragmentSets[2][13] = {{6, 10, 10, 10, 12, 11, 11}, {8, 10, 10, 12, 10, 10, 11, 12, 11}};

constexpr const char* kShellFiles[SHOT_SPRITE_COUNT] = {
    "snar_S.444", "snar_M.444", "snar_L.444", "snar_Gr.444", "snar_Bo.444",
    "torpeda.444", "oskolok_1.444", "oskolok_2.444", "oskolok_3.444",
};
// Width and height of the drawn quad, by the same index as kShellFiles and the Sprite column of
// the type table. The three have to stay in step.
constexpr std::uint16_t kShellQuad[SHOT_SPRITE_COUNT][2] = {{8, 8}, {8, 8}, {16, 16}, {8, 8}, {8, 8},
                                                            {32, 64}, {8, 8}, {8, 8}, {8, 8}};

void ReleaseShellSprites()
{
    // Each entry is reset after its release, so a second call finds null textures and releases
    // nothing twice.
    for (TShellSprite& s : g_ShellSprites) {
        if (s.texture != nullptr)
            s.texture->Release();
        s = {};
    }
}

void FillTables()
{
    std::copy(std::begin(kBuiltInTypes), std::end(kBuiltInTypes), g_ShotTypes);
    std::memcpy(g_FragmentSets, kFragmentSets, sizeof g_FragmentSets);
}

// Entering at the head keeps a new shot out of a walk already under way: fragments thrown during
// UpdateShots take their first step in the next call.
void LinkAtHead(TShot* shot)
{
    shot->prev = nullptr;
    shot->next = g_ShotList;
    if (g_ShotList)
        g_ShotList->prev = shot;
    g_ShotList = shot;
}

// Takes the shot out without deleting it. Its links are cleared, so a caller walking the list must
// have read the next shot beforehand.
void Unlink(TShot* shot)
{
    if (shot->prev)
        shot->prev->next = shot->next;
    else
        g_ShotList = shot->next;
    if (shot->next)
        shot->next->prev = shot->prev;
    shot->next = shot->prev = nullptr;
}

void ClampIntoMap(float& x, float& y)
{
    // A cell counts 96 pixels across and a row 24 pixels down. On a map 100 cells wide the border
    // is at 9600: x 9700 becomes 9589 and x -5 becomes 11.
    const float w = static_cast<float>(g_MapWidth) * 96.0f;
    const float h = static_cast<float>(g_MapHeight) * 24.0f;
    if (x < 0.0f)
        x = kEdgeAllowance;
    else if (x > w)
        x = w - kEdgeAllowance;
    if (y < 0.0f)
        y = kEdgeAllowance;
    else if (y > h)
        y = h - kEdgeAllowance;
}

// A shell's point is a point of the ground under it, so its cell is the flat one: the picker that
// lifts cells by their height answers for the screen and would meet a hillside building rows early.
bool CellOf(float x, float y, plat::Point& cell)
{
    cell = PixelToFlatCell(x, y);
    return IsTileInMap(cell);
}

// The house of a player's object code, or null.
THouse* HouseOfCode(std::uint16_t code)
{
    // A code is (player + 1) * 1000 + index: 3042 is house 42 of player 2. Codes below 1000 give
    // player -1 and so null. A house without a type record also counts as none, because callers go
    // on to read its type.
    const int player = code / 1000 - 1;
    const int index = code % 1000;
    if (player < 0 || player >= 8 || g_pHouse[player] == nullptr || index >= NumHouse[player])
        return nullptr;
    THouse* h = &g_pHouse[player][index];
    return h->TypeRecord != nullptr ? h : nullptr;
}

// The height a shell meets over a house. It comes from the type alone, so every machine and
// every replay finds the same value whether or not the building's pictures have loaded yet.
std::int32_t HouseHitHeight(const THouse& house)
{
    // A ruin stands 20 high whatever its type; an intact house counts a fifth of its sprite
    // height, so a sprite of 150 gives 30.
    if (house.Destroyed != 0)
        return 20;
    return house.Type().m_SpriteHeight / 5;
}

// Moves the impact to the house type's nearest hit point; returns the height met there.
void MoveToHouseHitPoint(TShot& s, const THouse& house)
{
    // The hit points are stored relative to the type's own origin, which is found by taking the
    // type's door offset from the house's door position. The shell is brought into the same frame
    // by subtracting its height from y, since height moves things up the screen.
    const THouseType& type = house.Type();
    const float originX = house.DoorX - type.m_DoorX;
    const float originY = house.DoorY - type.m_DoorY;
    const std::int32_t H = HouseHitHeight(house);
    const float sx = s.x - originX;
    const float sy = (s.y - s.z) - originY;
    const int count = std::min<int>(type.m_SpotCountB, HOUSE_LIST_SIZE);
    // Compared with squared distances, so a spot more than about 316 pixels away is not taken.
    // Without a pick the shot keeps its position and height.
    double best = 100000.0;
    int pick = -1;
    for (int i = 0; i < count; ++i) {
        const double dx = type.m_SpotsBX[i] - sx;
        const double dy = type.m_SpotsBY[i] - sy;
        const double d = dx * dx + dy * dy;
        if (d < best) {
            best = d;
            pick = i;
        }
    }
    if (pick < 0)
        return;
    // The house's cell is checked before the height lookup; a house off the map is reported and
    // treated as standing at height 0.
    std::uint16_t ground = 0;
    if (house.X >= 0 && house.Y >= 0 && house.X < g_MapWidth && house.Y < g_MapHeight)
        ground = GetHeightFromMap(static_cast<std::uint16_t>(house.X), static_cast<std::uint16_t>(house.Y));
    else
        ReportMapOverrun(kMsgGetHeightXY);
    s.z = static_cast<float>(H + ground);
    s.x = originX + type.m_SpotsBX[pick];
    // H is added to y because it is also part of z, and the screen position is y minus z. With H
    // 30 on ground 0, a spot at y 500 gives y 530 and z 30, which is again 500 on the screen.
    s.y = originY + type.m_SpotsBY[pick] + static_cast<float>(H);
}

// Without a water object each cell counts as land.
bool IsWaterCell(const plat::Point& cell)
{
    return g_pWater != nullptr && g_pWater->GetWaterKind(cell.x, cell.y) != 0;
}

void ApplyBlast(TShot& s, THouse* house)
{
    DamageForUnits(s.x, s.y, s.z, s.Fragments, static_cast<std::int32_t>(s.damage),
                   static_cast<std::int32_t>(s.BlastRadius), house, &s, 0);
}

} // namespace

// ---- sources -----------------------------------------------------------------------------------

TUnit* TShotSource::Get() const
{
    // The unit is looked up anew at each call instead of being held by pointer, because it can die
    // while its shell is in the air. The unique id tells it from another unit that has since taken
    // the same index.
    if (player >= 8 || g_Strateg[player] == nullptr)
        return nullptr;
    TUnit* u = g_Strateg[player]->GetUnit(index);
    if (u == nullptr || u->UniqueId() != uniqueId || u->Dead != 0)
        return nullptr;
    return u;
}

TShotSource TShotSource::Of(const TUnit* unit)
{
    // A null unit or a player number of 8 and up leaves the default reference.
    TShotSource s;
    if (unit != nullptr && unit->Player < 8) {
        s.player = unit->Player;
        s.index = unit->m_Index;
        s.uniqueId = unit->UniqueId();
    }
    return s;
}

// ---- set-up ------------------------------------------------------------------------------------

bool ini_tshot()
{
    // The tables come first and apart from the pictures: a missing picture must never leave a
    // shot type without its time scale (a shell that never lands).
    FillTables();
    // Shots in flight are thrown away without a blast. LoadShots relies on this to start with an
    // empty list.
    FreeShotList();
    ReleaseShellSprites();
    bool ok = true;
    // Stops at the first picture that fails and leaves the rest without textures. DrawShots skips
    // such shots, while their flight and damage go on as usual.
    for (int i = 0; i < SHOT_SPRITE_COUNT && ok; ++i) {
        const std::string path = std::string("Data\\Misc\\") + kShellFiles[i];
        g_ShellSprites[i].texture = Load444Texture(path.c_str());
        g_ShellSprites[i].width = kShellQuad[i][0];
        g_ShellSprites[i].height = kShellQuad[i][1];
        ok = g_ShellSprites[i].texture != nullptr;
    }
    return ok;
}

TAnimationSprites* ShotBankSet(std::uint8_t index)
{
    if (g_pShotsBank == nullptr)
        return nullptr;
    // A set is loaded at its first request. A failed load returns null and is tried again at the
    // next request.
    if (g_pShotsBank->Set(index) == nullptr && !g_pShotsBank->Load(g_pShotsBank->Folder().c_str(), index))
        return nullptr;
    return g_pShotsBank->Set(index);
}

bool ShotsInit()
{
    // Failures are reported but do not stop the set-up, and the result is true even then.
    if (!ini_tshot())
        ReportError("!ini_tshot()");
    if (!ini_explo())
        ReportError("!ini_explo()");
    delete g_pShotsBank;
    g_pShotsBank = new TAnimationBank("Data\\Misc\\Shots\\", 0);
    if (g_pShotsBank->Count() == 0)
        ReportError("FAILED: Data\\Misc\\Shots\\");
    return true;
}

void FreeShotList()
{
    while (g_ShotList) {
        TShot* s = g_ShotList;
        Unlink(s);
        delete s;
    }
}

void ShotsFree()
{
    ExplosionsFree();
    ReleaseShellSprites();
    FreeShotList();
    delete g_pShotsBank;
    g_pShotsBank = nullptr;
}

// ---- construction ------------------------------------------------------------------------------

bool BuildShot(const TShotParams& p, TShot& s)
{
    // Fills the shot from the parameters and its type row without linking it into the list. An
    // unknown type is flown as type 0, which keeps the table index in range. When false comes back
    // the shot is only partly filled and must not be stepped.
    const std::uint8_t type = p.type < SHOT_TYPE_COUNT ? p.type : 0;
    const TShotType& t = g_ShotTypes[type];
    s.startX = p.startX;
    s.startY = p.startY;
    s.startZ = p.startZ;
    s.aimX = p.aimX;
    s.aimY = p.aimY;
    s.aimZ = p.aimZ;
    s.owner = p.owner;
    s.source = TShotSource::Of(p.source);
    s.fieldGun = p.source != nullptr && p.source->Type == SHOT_FIELD_GUN_TYPE ? 1 : 0;
    s.type = type;
    s.gas = p.gas;
    s.maxRange = p.maxRange;
    s.HighArc = t.HighArc;
    // ShotStep divides V by this to get its samples per step. For type 0 it is 180 / 6 = 30, and
    // 300 / 30 gives 10 samples. A smaller scale tests the path more finely and costs more time.
    s.subStep = t.SubStepScale / t.TimeScale;
    s.TimeScale = t.TimeScale;
    s.DrawHeightScale = t.DrawHeightScale;
    s.BlastRadius = t.BlastRadius;
    s.Sprite = t.Sprite;
    s.Fragments = t.Fragments;
    // Silences the explosion and with it any further fragments. The blast damage is dealt in
    // ShotStep, which does not look at this flag, so fragments still hurt.
    s.silent = type >= SHOT_FIRST_FRAGMENT ? 1 : 0;
    const bool quiet = type == SHOT_GRENADE || type >= SHOT_TORPEDO;
    s.whistleKind = quiet ? 0 : 1;
    // Zero speed or zero damage in the parameters means the type's own value.
    s.V = p.speed != 0.0f ? p.speed : t.MuzzleSpeed;
    s.damage = p.damage != 0 ? p.damage : t.Damage;

    double dx = static_cast<double>(s.aimX) - s.startX;
    double dy = static_cast<double>(s.aimY) - s.startY;
    s.D = std::sqrt(dx * dx + dy * dy);
    // An aim slightly out of range is tolerated. With range 500 and blast radius 100, a distance
    // of 650 is kept, while 800 is scaled by 500 / 800 back to 500. The offsets and D are then
    // computed again, because the arc and the advance per step are built from them.
    if (s.D > static_cast<double>(s.maxRange) + 2.0 * s.BlastRadius && s.D > 0.0) {
        const double k = s.maxRange / s.D;
        s.aimX = static_cast<float>(s.startX + dx * k);
        s.aimY = static_cast<float>(s.startY + dy * k);
        dx = static_cast<double>(s.aimX) - s.startX;
        dy = static_cast<double>(s.aimY) - s.startY;
        s.D = std::sqrt(dx * dx + dy * dy);
    }

    s.g = type == SHOT_TORPEDO ? kTorpedoGravity : kGravity;
    // The speed V must equal the root of (D / T)^2 + (dz / T + g * T / 2)^2. Multiplied by T^2,
    // this is a quadratic in T^2: A * T^4 + B * T^2 + C = 0, with the three coefficients set here.
    s.A = (s.g / 2.0) * (s.g / 2.0);
    s.dz = static_cast<double>(s.aimZ) - s.startZ;
    s.B = s.dz * s.g - s.V * s.V;
    s.C = s.D * s.D + s.dz * s.dz;
    s.disc = s.B * s.B - 4.0 * s.A * s.C;
    // A negative discriminant means the point is out of reach at this speed. On level ground with
    // V 60 and g 9.81 the reach is about 367 pixels: a distance of 300 has solutions, 400 has
    // none.
    if (s.disc < 0.0) {
        s.noSolution = 1;
        return false;
    }
    const double root = std::sqrt(s.disc);
    // Both roots hit the aim point; the larger one is the steep lob, the smaller one the flat
    // path. For V 60 and distance 300 they give flight times of about 10.9 and 5.6.
    const double square = ((s.HighArc == 1 ? root : -root) - s.B) / (2.0 * s.A);
    // A type without a time scale (an empty or damaged type table) has no flight: refused, rather
    // than a flight of NaN steps.
    if (!std::isfinite(square) || !(s.TimeScale > 0.0)) {
        s.noSolution = 1;
        return false;
    }
    // Rounding can leave the square a hair below zero for a shot at its own point.
    s.T = std::sqrt(std::max(square, 0.0));
    // A shot aimed at its own start point (T 0) lands where it stands in one step.
    const double T = s.T > 0.0 ? s.T : 1.0 / s.TimeScale;
    s.hSpeed = s.D / T;
    // The upward speed that brings the shell to aimZ at time T: the climb dz / T plus what gravity
    // takes away by then.
    s.vSpeed = s.dz / T + T * s.g / 2.0;
    s.pitch = std::atan2(s.vSpeed, s.hSpeed);
    // TimeScale is the number of steps per unit of flight time, so L is the flight's length in
    // steps, with its fraction. T 5.63 at scale 3 gives L 16.9 and 17 steps.
    s.L = s.TimeScale * T;
    s.steps = static_cast<std::int32_t>(s.L) + 1;

    if (s.whistleKind != 0) {
        // The kind also sets how many times g_Fps steps before the end the whistle starts. With
        // g_Fps 25, a flight of 60 steps gets kind 1 at step 34, and one of 100 steps gets kind 3
        // at step 24. A flight too short for its whistle has a negative step and stays quiet.
        s.whistleKind = s.steps <= 3.0f * g_Fps ? 1 : 3;
        s.whistleStep = static_cast<std::int32_t>(s.steps - static_cast<double>(s.whistleKind) * g_Fps - 1.0);
        if (s.whistleStep < 0)
            s.whistleKind = 0;
    }
    // Divided by L and not by the rounded step count, so that the shell is exactly over the aim
    // point when t reaches L.
    s.advX = dx / s.L;
    s.advY = dy / s.L;
    s.step = 0;
    s.x = s.startX;
    s.y = s.startY;
    s.z = s.startZ;
    s.drawnHeight = s.startZ;
    return true;
}

namespace {

std::uint32_t LaunchShot(const TShotParams& p, const std::uint8_t* launch)
{
    // The shot joins the list only after its arc is solved; on either failure the list is left as
    // it was.
    auto* shot = new (std::nothrow) TShot;
    if (shot == nullptr)
        return SHOT_NO_MEMORY;
    if (!BuildShot(p, *shot)) {
        delete shot;
        return SHOT_NO_SOLUTION;
    }
    LinkAtHead(shot);
    // Two bytes, low byte first, hold the steps to wait before the flight begins: 5 and 1 make
    // 261.
    if (launch != nullptr)
        shot->delay = static_cast<std::uint16_t>(launch[0] | (launch[1] << 8));
    return SHOT_FIRED;
}

} // namespace

std::uint32_t AddShot(std::uint8_t sourceKind, void* object, std::uint8_t* out, const std::uint8_t* launch)
{
    // The source kind decides what object is cast to: a CTower for the tower kind, a TUnit for the
    // others. A mismatch is not detected.
    if (out != nullptr)
        *out = 0;
    TShotParams p;
    // A percentage that widens the scatter as it grows; the largest miss is worked out from it
    // further down.
    std::int32_t accuracy = 10;
    float leadHeight = -1.0f;
    bool torpedo = false;
    TUnit* unit = nullptr;

    if (sourceKind == SHOT_SOURCE_TOWER) {
        TTowerGunShot gun;
        // A tower that has no gun data or no carrier ends the call with SHOT_FIRED although
        // nothing was launched. An unknown shell kind below does the same, so that result does not
        // prove that a shot exists.
        if (object == nullptr || !GetTowerGunShot(static_cast<CTower*>(object), gun) || gun.carrier == nullptr)
            return SHOT_FIRED;
        TUnit* ship = gun.carrier;
        switch (gun.shellKind) {
        case 1: p.type = gun.variant == 0 ? 0 : 1; break;
        case 2:
        case 5: p.type = 5; break;
        case 3: p.type = ship->Type == 5 ? 2 : 3; break;
        case 4: p.type = 4; break;
        case 6: p.type = SHOT_ANTI_AIRCRAFT; break;
        case 7:
            p.type = SHOT_TORPEDO;
            torpedo = true;
            break;
        default: return SHOT_FIRED;
        }
        p.startX = gun.muzzleX;
        p.startY = gun.muzzleY;
        p.startZ = gun.muzzleZ;
        p.damage = gun.damage;
        p.maxRange = gun.range;
        p.source = ship;
        p.owner = ship->Player;
        unit = ship;
        ship->m_Experience += ship->Work == 8 ? 0.5f : 3.0f;
        // The order is cleared even when the player has no special shells left; the shell then
        // flies as an ordinary one.
        if (gun.gasOrder != nullptr && *gun.gasOrder != 0) {
            if (ship->Player < 8 && g_SpecialShells[ship->Player] != 0) {
                p.gas = 1;
                --g_SpecialShells[ship->Player];
            }
            *gun.gasOrder = 0;
        }
        accuracy = 101 - UnitTypeAccuracy(ship->Basic, ship->Player);
        p.aimX = gun.aimX;
        p.aimY = gun.aimY;
        // Aims where the target will be after 17 cycles at its present velocity: a VX of 4 puts
        // the aim 68 pixels ahead. The target's own height replaces the ground height as aimZ.
        if (p.type == SHOT_ANTI_AIRCRAFT && gun.aimUnit != nullptr) {
            p.aimX = gun.aimUnit->X + 17.0f * gun.aimUnit->VX;
            p.aimY = gun.aimUnit->Y + 17.0f * gun.aimUnit->VY;
            leadHeight = gun.aimUnit->GroundHeight + gun.aimUnit->Height;
        }
    } else if (object != nullptr) {
        unit = static_cast<TUnit*>(object);
        p.source = unit;
        p.owner = unit->Player;
        if (sourceKind == SHOT_SOURCE_GRENADE) {
            p.type = SHOT_GRENADE;
            p.startX = unit->X;
            p.startY = unit->Y;
            p.startZ = unit->GroundHeight + 15.0f;
            p.aimX = unit->TargetX;
            p.aimY = unit->TargetY;
            accuracy = 50;
            p.damage = UnitTypeDamage(unit->Basic, unit->Player);
            p.maxRange = 270.0f;
        } else if (sourceKind == SHOT_SOURCE_BOMB) {
            p.type = SHOT_BOMB;
            unit->m_Experience += unit->Work == 8 ? 3.0f : 10.0f;
            p.startX = unit->X;
            p.startY = unit->Y;
            p.startZ = unit->GroundHeight + unit->Height;
            // The bomb is aimed ten cycles of movement ahead of the aircraft, so it falls along
            // the flight path.
            p.aimX = unit->X + 10.0f * unit->VX;
            p.aimY = unit->Y + 10.0f * unit->VY;
            accuracy = 101 - UnitTypeAccuracy(unit->Basic, unit->Player);
            // Without a type record the speed stays 0, and BuildShot then falls back on the
            // table's speed. A type speed of 10 gives 30, or 33 when UseTypeSpeed is set.
            const float typeSpeed = unit->Basic ? unit->Basic->Speed : 0.0f;
            p.speed = 3.0f * (unit->UseTypeSpeed != 0 ? typeSpeed * 1.1f : typeSpeed);
            p.damage = UnitTypeDamage(unit->Basic, unit->Player);
            p.maxRange = 500.0f;
        } else {
            // A unit without a tower fires a plain shell from where it stands at its target point.
            p.type = 0;
            p.startX = unit->X;
            p.startY = unit->Y;
            p.startZ = unit->GroundHeight + unit->Height;
            p.aimX = unit->TargetX;
            p.aimY = unit->TargetY;
            // The speed of type 0 doubles as its range in pixels: 300 with the built-in table.
            p.maxRange = static_cast<float>(g_ShotTypes[0].MuzzleSpeed);
        }
    }

    // 101 minus a type accuracy of 0 would be 101, one over the full percentage.
    if (sourceKind == SHOT_SOURCE_TOWER || sourceKind == SHOT_SOURCE_BOMB)
        accuracy = std::min(accuracy, 100);
    if (unit != nullptr) {
        const float xp = unit->m_Experience;
        const int k = xp >= 250.0f ? 5 : static_cast<int>(xp * 0.02f);
        accuracy += ((100 - accuracy) * k) / 10;
    }

    const double ddx = static_cast<double>(p.aimX) - p.startX;
    const double ddy = static_cast<double>(p.aimY) - p.startY;
    // The largest miss is half the distance times the percentage: 400 pixels at 20 give 40, and an
    // accuracy factor of 2 halves that to 20. One draw then takes 0 to 99 percent of it, the other
    // picks a direction in whole degrees.
    double r = std::sqrt(ddx * ddx + ddy * ddy) * accuracy * 0.01 * 0.5;
    // A factor not yet set (0) must not turn the scatter infinite.
    if (p.owner < 8 && g_ShotAccuracyFactor[p.owner] > 0.0f)
        r /= g_ShotAccuracyFactor[p.owner];
    // Two separate statements fix the order of the draws; inside one expression it could vary. A
    // bomb uses them up too, though its aim is not moved, so the sequence goes on alike for each
    // kind of source.
    const std::uint16_t r1 = RandomDraw();
    const std::uint16_t r2 = RandomDraw();
    r *= (r1 % 100) * 0.01;
    const double angle = (r2 % 360) * kPi / 180.0;
    if (sourceKind != SHOT_SOURCE_BOMB) {
        p.aimX = static_cast<float>(p.aimX + r * std::cos(angle));
        p.aimY = static_cast<float>(p.aimY + r * std::sin(angle));
    }
    // Has to come after the scatter and before the height lookup, which reads the land at the
    // final aim point.
    ClampIntoMap(p.aimX, p.aimY);
    if (torpedo)
        p.aimZ = kTorpedoAimHeight;
    else if (leadHeight > 0.0f)
        p.aimZ = leadHeight;
    else
        p.aimZ = static_cast<float>(GetLandHeightF(p.aimX, p.aimY));
    return LaunchShot(p, launch);
}

// ---- flight ------------------------------------------------------------------------------------

bool ShotStep(TShot& s)
{
    // True means the flight is over and the caller should remove the shot. A delay of 5 lets five
    // calls pass without movement, and the sixth flies.
    if (s.delay != 0) {
        --s.delay;
        return false;
    }
    const double n = s.V / s.subStep;
    // Computed from the start point at each step instead of being added up, so rounding errors do
    // not grow along the flight.
    const double baseX = s.startX + s.step * s.advX;
    const double baseY = s.startY + s.step * s.advY;
    if (s.whistleKind != 0 && s.step == s.whistleStep) {
        TSoundPoint point{static_cast<std::int32_t>(s.x), static_cast<std::int32_t>(s.y)};
        BattleServices().playSound(4, &point, static_cast<std::uint8_t>(s.whistleKind), 2);
    }
    // Walks the step in n samples so that a fast shell cannot jump over a house or a ship. With n
    // 10 the fractions run from 0 to 0.9; the next step begins where 1.0 would have been.
    for (std::int32_t i = 0; i < n; ++i) {
        const double f = i / n;
        s.x = static_cast<float>(baseX + f * s.advX);
        s.y = static_cast<float>(baseY + f * s.advY);
        plat::Point cell;
        // A shell leaving the map ends without a blast. The test precedes the lookups below, which
        // need a cell on the map.
        if (!CellOf(s.x, s.y, cell)) {
            s.silent = 1;
            return true;
        }
        std::int32_t h = static_cast<std::uint8_t>(GetLandHeightF(s.x, s.y));
        // H is the height of whatever stands on the ground h; their sum is what the shell has to
        // clear.
        std::int32_t H = 0;
        THouse* house = nullptr;
        const std::uint16_t code = GetObjectFromMap(cell);
        // Flies over houses and other objects unhindered, since neither they nor the land's height
        // count.
        if (s.type == SHOT_ANTI_AIRCRAFT) {
            h = 0;
        } else if (code == 0) {
            if (!IsWaterCell(cell)) {
                // Open land stops a torpedo: 20 above its last height is more than the 15 of
                // clearance asked for below, so the hit test succeeds on the bank.
                if (s.type == SHOT_TORPEDO)
                    H = static_cast<std::int32_t>(s.z + 20.0f);
            } else if (s.z >= 55.0f && s.z <= 95.0f && ShipHit(s.x, s.y, s.z, &s)) {
                s.silent = 1;
                return true;
            }
        } else if (code >= 1000 && code <= 8999) {
            house = HouseOfCode(code);
            if (house != nullptr)
                H = HouseHitHeight(*house);
        } else if (code >= 9000 && code <= 9499) {
            // Such objects stop a shell only by chance. With n 10 the span is 55, so each sample
            // has about one chance in 55, and none during steps 0 to 2. The draw is made before
            // the step is looked at, so it is used up in those steps too.
            const std::uint16_t r = RandomDraw();
            const std::int32_t span = 5 * static_cast<std::int32_t>(n + 1.0);
            if (span > 0 && r % span == 1 && s.step > 2)
                H = 30;
        } else if (code >= 101 && code <= 999) {
            H = 60;
        }
        // Time since launch in steps with fraction, turned into flight time by TimeScale.
        // ShotHeightAt uses the same height formula, so the two must be changed together.
        const double t = f + s.step;
        const double tau = t / s.TimeScale;
        s.z = static_cast<float>(tau * s.vSpeed - tau * tau * s.g / 2.0 + s.startZ);
        // A flight gone wild (a damaged record) ends quietly before any height turns integer.
        if (!(std::fabs(s.z) < 1.0e7f)) {
            s.silent = 1;
            return true;
        }
        // A hit counts once the shell is within 15 of the top: over ground 20 with a house of 30,
        // at any z up to 35.
        if (h + H >= s.z + 15.0f) {
            if (house == nullptr) {
                s.z = static_cast<float>(h + H + 15);
            } else {
                MoveToHouseHitPoint(s, *house);
                // Cleared before the blast, which is given this value, and it also keeps
                // UpdateShots from throwing fragments off a house.
                s.Fragments = 0;
            }
            ApplyBlast(s, house);
            return true;
        }
        // The aim point is reached without an obstacle. A torpedo just disappears; other shots
        // burst where they are, in the air if need be, but lifted to 5 above the ground if they
        // have sunk to it.
        if (t >= s.L) {
            if (s.type == SHOT_TORPEDO) {
                s.silent = 1;
                return true;
            }
            if (h >= s.z)
                s.z = static_cast<float>(h + 5);
            ApplyBlast(s, nullptr);
            return true;
        }
    }
    ++s.step;
    return false;
}

std::uint32_t ShotExplosionType(std::uint8_t type)
{
    // Types 3 and 4 make a draw and ignore its value, while a bomb makes none. Adding or removing
    // a draw here would shift the random numbers of everything that follows.
    switch (type) {
    case 0:
    case 1: return 27 + RandomDraw() % 3;
    case 3:
    case 4: RandomDraw(); return 8;
    case 5: return (RandomDraw() & 1) != 0 ? 3 : 2;
    case SHOT_GRENADE: return 24 + RandomDraw() % 3;
    case SHOT_BOMB: return 27;
    case SHOT_ANTI_AIRCRAFT: return 21 + RandomDraw() % 3;
    default: return 15 + RandomDraw() % 3;
    }
}

void ScatterFragments(const TShot& shot, std::uint8_t set)
{
    // Set 0 means no fragments; sets 1 and 2 are the rows of the table.
    if (set < 1 || set > 2)
        return;
    const std::uint8_t* row = g_FragmentSets[set - 1];
    for (int i = 0; i < row[0] && i < 12; ++i) {
        const std::uint16_t r1 = RandomDraw();
        const std::uint16_t r2 = RandomDraw();
        // The fragment is aimed 2 * d away, so it lands within 98 percent of the blast radius:
        // with radius 100 and 30 drawn, 60 pixels out.
        const double d = (r1 % 50) * 0.01 * shot.BlastRadius;
        const double angle = (r2 % 360) * kPi / 180.0;
        TShotParams p;
        p.type = row[1 + i];
        p.startX = shot.x;
        p.startY = shot.y;
        p.startZ = shot.z;
        p.aimX = static_cast<float>(shot.x + 2.0 * d * std::cos(angle));
        p.aimY = static_cast<float>(shot.y + 2.0 * d * std::sin(angle));
        ClampIntoMap(p.aimX, p.aimY);
        p.aimZ = static_cast<float>(GetLandHeightF(p.aimX, p.aimY));
        // One pixel more than the distance to the unclamped aim, so BuildShot does not shorten the
        // throw.
        p.maxRange = static_cast<float>(2.0 * d + 1.0);
        // The result is not looked at: a fragment without a solution is simply left out.
        LaunchShot(p, nullptr);
    }
}

void UpdateShots()
{
    TShot* s = g_ShotList;
    while (s != nullptr) {
        // Read before the step, because the shot may be deleted below.
        TShot* next = s->next;
        if (ShotStep(*s)) {
            // Gas comes before the silent flag, so a gas shell leaves its cloud even when it ended
            // quietly, and it makes neither explosion nor fragments.
            if (s->gas != 0) {
                TTimedSignDesc sign;
                sign.kind = 0;
                sign.x = static_cast<std::int32_t>(s->x);
                sign.y = static_cast<std::int32_t>(s->y);
                sign.lifetime = 1500;
                // The player's factor scales a base radius of 600: 1.5 gives 900. An owner outside
                // the eight players gets the plain radius.
                const float factor = s->owner < 8 ? g_GasFactor[s->owner] : 1.0f;
                sign.radius = static_cast<std::uint16_t>(static_cast<std::int32_t>(factor * 600.0f));
                sign.growth = 2;
                sign.density = 16;
                sign.damage = 50;
                sign.damageRadius = 50;
                AddTimedSign(sign);
            } else if (s->silent == 0) {
                // Drawn before the cell is checked, so the random sequence does not depend on
                // whether the explosion is placed.
                const std::uint32_t type = ShotExplosionType(s->type);
                plat::Point cell;
                if (CellOf(s->x, s->y, cell)) {
                    AddExplosion(EXPLOSION_GROUND, nullptr, static_cast<std::int32_t>(s->x),
                                 static_cast<std::int32_t>(s->y), static_cast<std::int32_t>(s->z), type, 0, 0, 0);
                    if (s->Fragments != 0) {
                        const std::uint16_t code = GetObjectFromMap(cell);
                        // Open water swallows the fragments, but an object standing on the cell
                        // lets them fly; codes 9000 to 9699 do not count as such an object.
                        const bool object = code >= 101 && code <= 10999 && !(code >= 9000 && code <= 9699);
                        if (!IsWaterCell(cell) || object)
                            ScatterFragments(*s, s->Fragments);
                    }
                }
            }
            // Fragments went to the head, so the next shot in the walk is unchanged.
            Unlink(s);
            delete s;
        }
        s = next;
    }
}

// ---- queries -----------------------------------------------------------------------------------

std::int16_t CountShotsNear(float x, float y, float r)
{
    // Measures flat distance and ignores height. Shots still waiting out their delay count as
    // well, and one exactly at distance r does not.
    std::int16_t n = 0;
    for (const TShot* s = g_ShotList; s; s = s->next) {
        const double dx = s->x - x;
        const double dy = s->y - y;
        if (std::sqrt(dx * dx + dy * dy) < r)
            ++n;
    }
    return n;
}

double ShotHeightAt(const TShot* s, float t)
{
    if (s == nullptr)
        return 0.0;
    // t is given in steps and may have a fraction; a null shot gives 0.
    const double tau = t / s->TimeScale;
    return tau * s->vSpeed - tau * tau * s->g / 2.0 + s->startZ;
}

// ---- drawing -----------------------------------------------------------------------------------

void DrawShots()
{
    if (g_pD3DDevice == nullptr || g_ShotList == nullptr)
        return;
    g_pD3DDevice->SetRenderState(D3DState::ZEnable, 0);
    g_pD3DDevice->SetRenderState(D3DState::ZWriteEnable, 0);
    for (TShot* s = g_ShotList; s; s = s->next) {
        // Flattens the arc for the eye only: start 20, z 220 and scale 0.5 are drawn at 120. Hits
        // are tested with the real z.
        const float drawn = s->startZ + (s->z - s->startZ) * s->DrawHeightScale;
        // There is no earlier height to take a slope from yet, so the first one is just stored.
        // Shots waiting out their delay stay hidden this way too.
        if (s->step == 0) {
            s->drawnHeight = drawn;
            continue;
        }
        s->drawnHeightChange = drawn - s->drawnHeight;
        s->drawnHeight = drawn;
        const TShellSprite& sprite = g_ShellSprites[s->Sprite < SHOT_SPRITE_COUNT ? s->Sprite : 0];
        const float cx = s->x - static_cast<float>(g_ViewPixelX);
        const float cy = s->y - drawn - static_cast<float>(g_ViewPixelY);
        float angle = 0.0f;
        if (s->type == SHOT_TORPEDO) {
            if (s->step > 9) {
                // The wake is made by drawing, so it must not count among what the cycles made.
                const std::uint32_t made = g_ExplosionsMade;
                const std::uint64_t trail = g_ExplosionTrail;
                TExplosion* wake = AddExplosion(EXPLOSION_ATTACHED, nullptr, static_cast<std::int32_t>(s->x),
                                                static_cast<std::int32_t>(s->y), 0, EXPLOSION_TORPEDO_WAKE, 0, 0, 0);
                g_ExplosionsMade = made;
                g_ExplosionTrail = trail;
                if (wake != nullptr) {
                    wake->delay = 3;
                    wake->frame = 1.0f;
                }
            }
            angle = static_cast<float>(std::atan2(-s->advY, s->advX));
        } else if (s->type == 10 || s->type == 11) {
            // 18.849556 is 6 pi, so these fragments make three full turns over the whole flight.
            angle = static_cast<float>(s->step * 18.849556 / s->steps);
        } else {
            // The picture follows the drawn path: the change in drawn height since the last
            // drawing against the sideways advance, plus a quarter turn.
            angle = static_cast<float>(std::atan2(-s->drawnHeightChange, s->advX) + kPi / 2.0);
        }
        if (sprite.texture == nullptr)
            continue;
        g_pD3DDevice->SetTexture(0, sprite.texture);
        // The height is clamped first, since converting a float outside the 16-bit range would be
        // undefined.
        DrawRotatedQuad(cx, cy, sprite.width, sprite.height, angle,
                        static_cast<std::int16_t>(std::clamp(drawn, -32768.0f, 32767.0f)));
    }
    g_pD3DDevice->SetRenderState(D3DState::ZEnable, 1);
}

// ---- save games --------------------------------------------------------------------------------

namespace {

// The number of bytes follows from the type of v. Changing a field's type in TShot therefore
// changes the saved layout and can overwrite the neighbouring field.
template <typename T>
void Put(std::uint8_t* out, std::size_t at, T v)
{
    std::memcpy(out + at, &v, sizeof v); // the build targets little-endian x86-64 only
}
template <typename T>
void Get(const std::uint8_t* in, std::size_t at, T& v)
{
    std::memcpy(&v, in + at, sizeof v);
}

} // namespace

void WriteShotRecord(const TShot& s, std::span<std::uint8_t, SHOT_RECORD_SIZE> o)
{
    std::uint8_t* b = o.data();
    // Offsets that no field uses are written as zeros, so equal shots give equal records.
    std::fill(o.begin(), o.end(), std::uint8_t{0});
    Put(b, 8, s.A);
    Put(b, 16, s.B);
    Put(b, 24, s.C);
    Put(b, 32, s.g);
    Put(b, 40, s.advX);
    Put(b, 48, s.advY);
    Put(b, 56, s.drawnHeightChange);
    Put(b, 64, s.D);
    Put(b, 72, s.V);
    Put(b, 80, s.disc);
    Put(b, 88, s.T);
    Put(b, 96, s.L);
    Put(b, 104, s.hSpeed);
    Put(b, 112, s.vSpeed);
    Put(b, 120, s.pitch);
    Put(b, 152, s.HighArc);
    Put(b, 156, s.subStep);
    Put(b, 160, s.maxRange);
    Put(b, 164, s.TimeScale);
    Put(b, 168, s.DrawHeightScale);
    Put(b, 172, s.noSolution);
    Put(b, 173, s.owner);
    Put(b, 174, s.fieldGun);
    // Only whether a living source exists is stored here; its player and index follow the record
    // in SaveShots. Both places ask Get, and they must agree or the reader loses its place in the
    // stream.
    Put(b, 176, static_cast<std::uint32_t>(s.source.Get() != nullptr ? 1 : 0));
    Put(b, 180, s.gas);
    Put(b, 181, s.silent);
    Put(b, 184, s.BlastRadius);
    Put(b, 188, s.whistleKind);
    Put(b, 192, s.whistleStep);
    Put(b, 196, s.damage);
    Put(b, 200, s.delay);
    Put(b, 202, s.type);
    Put(b, 203, s.Sprite);
    Put(b, 204, s.Fragments);
    Put(b, 208, s.steps);
    Put(b, 212, s.step);
    Put(b, 216, s.startX);
    Put(b, 220, s.aimX);
    Put(b, 224, s.startY);
    Put(b, 228, s.aimY);
    Put(b, 232, s.startZ);
    Put(b, 236, s.aimZ);
    Put(b, 240, s.x);
    Put(b, 244, s.y);
    Put(b, 248, s.z);
    Put(b, 252, s.drawnHeight);
    Put(b, 256, s.dz);
}

void ReadShotRecord(std::span<const std::uint8_t, SHOT_RECORD_SIZE> in, TShot& s, bool& hasSource)
{
    // Offsets and types mirror WriteShotRecord one for one. Nothing is validated here; LoadShots
    // does that afterwards with IsUsableShot.
    const std::uint8_t* b = in.data();
    Get(b, 8, s.A);
    Get(b, 16, s.B);
    Get(b, 24, s.C);
    Get(b, 32, s.g);
    Get(b, 40, s.advX);
    Get(b, 48, s.advY);
    Get(b, 56, s.drawnHeightChange);
    Get(b, 64, s.D);
    Get(b, 72, s.V);
    Get(b, 80, s.disc);
    Get(b, 88, s.T);
    Get(b, 96, s.L);
    Get(b, 104, s.hSpeed);
    Get(b, 112, s.vSpeed);
    Get(b, 120, s.pitch);
    Get(b, 152, s.HighArc);
    Get(b, 156, s.subStep);
    Get(b, 160, s.maxRange);
    Get(b, 164, s.TimeScale);
    Get(b, 168, s.DrawHeightScale);
    Get(b, 172, s.noSolution);
    Get(b, 173, s.owner);
    Get(b, 174, s.fieldGun);
    std::uint32_t slot = 0;
    Get(b, 176, slot);
    // Tells the caller that three more bytes belong to this shot and have to be read or skipped.
    hasSource = slot != 0;
    Get(b, 180, s.gas);
    Get(b, 181, s.silent);
    Get(b, 184, s.BlastRadius);
    Get(b, 188, s.whistleKind);
    Get(b, 192, s.whistleStep);
    Get(b, 196, s.damage);
    Get(b, 200, s.delay);
    Get(b, 202, s.type);
    Get(b, 203, s.Sprite);
    Get(b, 204, s.Fragments);
    Get(b, 208, s.steps);
    Get(b, 212, s.step);
    Get(b, 216, s.startX);
    Get(b, 220, s.aimX);
    Get(b, 224, s.startY);
    Get(b, 228, s.aimY);
    Get(b, 232, s.startZ);
    Get(b, 236, s.aimZ);
    Get(b, 240, s.x);
    Get(b, 244, s.y);
    Get(b, 248, s.z);
    Get(b, 252, s.drawnHeight);
    Get(b, 256, s.dz);
    // Neither the source nor the links are restored from the record; the caller sets them.
    s.source = {};
    s.next = s.prev = nullptr;
}

void SaveShots(TOfStreamMemory& out)
{
    // Writes the count, then for each shot its record and, with a living source, a player byte and
    // a two-byte index. The unique id is not stored, as loading takes it from the unit found at
    // that index.
    std::uint32_t count = 0;
    for (const TShot* s = g_ShotList; s; s = s->next)
        ++count;
    out.WriteU32(count);
    std::uint8_t record[SHOT_RECORD_SIZE];
    for (const TShot* s = g_ShotList; s; s = s->next) {
        WriteShotRecord(*s, record);
        out.Write(record, SHOT_RECORD_SIZE);
        if (const TUnit* u = s->source.Get()) {
            out.WriteU8(u->Player);
            out.WriteU16(u->m_Index);
        }
    }
}

namespace {

// The source reference of a stored shot: u8 player, u16 index.
bool Skip3(TIfStreamMemory& in)
{
    return in.Remaining() >= 3 && in.Seek(in.Pos() + 3);
}

// No shot of the built-in types takes more than a few dozen samples a step.
constexpr double kMostSamplesPerStep = 4096.0;

// A loaded record whose bytes would index past the tables, or steer a shot that never ends, is
// dropped: a damaged save must not reach the drawing or the step with them.
// The values IsUsableShot leaves to this: the arc's other terms finite, the flags 0 or 1, the blast
// and damage no larger than a shell's can grow, the whistle one of its kinds, the aim on the map.
bool OtherShotValuesInRange(const TShot& s)
{
    constexpr double kLargest = 1.0e12;
    constexpr float kReach = 1.0e7f;
    constexpr std::uint32_t kLargestBlast = 4096;
    constexpr std::uint32_t kLargestDamage = 1000000;
    for (double v : {s.A, s.B, s.C, s.drawnHeightChange, s.D, s.disc, s.T, s.pitch})
        if (!std::isfinite(v) || std::fabs(v) > kLargest)
            return false;
    for (float v : {s.aimX, s.aimY, s.aimZ, s.drawnHeight, s.maxRange, s.DrawHeightScale})
        if (!std::isfinite(v) || std::fabs(v) > kReach)
            return false;
    return s.HighArc <= 1 && s.noSolution <= 1 && s.fieldGun <= 1 && s.gas <= 1 && s.silent <= 1 && s.BlastRadius <= kLargestBlast &&
           s.damage <= kLargestDamage && (s.whistleKind == 0 || s.whistleKind == 1 || s.whistleKind == 3) &&
           s.steps >= 0;
}

bool IsUsableShot(const TShot& s)
{
    // The ratio V / subStep bounds the sample loop of ShotStep, and the limits on L and step make
    // sure that the end of the flight is reached. step may exceed L by up to one: with L 16.9 a
    // shot can still be saved at step 17. A NaN fails these tests.
    const auto finite = [](double v) { return std::isfinite(v); };
    return s.type < SHOT_TYPE_COUNT && s.Sprite < SHOT_SPRITE_COUNT && s.Fragments <= 2 && s.subStep > 0.0f
        && finite(s.subStep) && finite(s.V) && s.V >= 0.0 && s.V / s.subStep < kMostSamplesPerStep && finite(s.L) && s.L > 0.0
        && finite(s.advX) && finite(s.advY) && finite(s.vSpeed) && finite(s.g) && s.TimeScale > 0.0f
        && finite(s.TimeScale) && finite(s.x) && finite(s.y) && finite(s.z) && finite(s.startX) && finite(s.startY)
        && finite(s.startZ) && s.step >= 0 && s.L < 1.0e7 && s.step <= s.L + 1.0 && std::fabs(s.advX) < 1.0e5
        && std::fabs(s.advY) < 1.0e5 && std::fabs(s.startX) < 1.0e7 && std::fabs(s.startY) < 1.0e7
        && std::fabs(s.x) < 1.0e7 && std::fabs(s.y) < 1.0e7 && std::fabs(s.z) < 1.0e7 && std::fabs(s.startZ) < 1.0e7
        && finite(s.hSpeed) && finite(s.dz) && OtherShotValuesInRange(s);
}

} // namespace

bool ShotValuesInRange(const TShot& shot)
{
    return IsUsableShot(shot);
}

bool CheckShots(TIfStreamMemory& in)
{
    std::uint32_t count = 0;
    // Each shot takes at least one full record, so a count larger than the remaining bytes can
    // hold is refused before the loop starts.
    if (!in.ReadU32(count) || count > static_cast<std::uint32_t>(in.Remaining() / SHOT_RECORD_SIZE)) {
        ReportError("Не смог загрузить выстрел");
        return false;
    }
    std::uint8_t record[SHOT_RECORD_SIZE];
    for (std::uint32_t i = 0; i < count; ++i) {
        TShot s;
        bool hasSource = false;
        if (in.Read(record, SHOT_RECORD_SIZE) != SHOT_RECORD_SIZE) {
            ReportError("Не смог загрузить выстрел");
            return false;
        }
        // Needed just to learn whether a source follows. Values are not judged here, because
        // LoadShots drops an unusable shot and does not fail over it. The live list stays
        // untouched.
        ReadShotRecord(record, s, hasSource);
        if (hasSource && !Skip3(in)) {
            ReportError("Не смог загрузить выстрел");
            return false;
        }
    }
    return true;
}

bool LoadShots(TIfStreamMemory& in)
{
    ReleaseShellSprites();
    // Refills the type tables and empties the list, so the loaded shots replace those in flight.
    if (!ini_tshot())
        ReportError("!ini_tshot()");
    std::uint32_t count = 0;
    if (!in.ReadU32(count)) {
        ReportError("Не смог загрузить выстрел");
        return false;
    }
    std::uint8_t record[SHOT_RECORD_SIZE];
    TShot* tail = nullptr;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (in.Read(record, SHOT_RECORD_SIZE) != SHOT_RECORD_SIZE) {
            ReportError("Не смог загрузить выстрел");
            return false;
        }
        auto* s = new TShot;
        bool hasSource = false;
        ReadShotRecord(record, *s, hasSource);
        if (hasSource) {
            std::uint8_t player = 0;
            std::uint16_t index = 0;
            if (!in.ReadU8(player) || !in.ReadU16(index)) {
                ReportError("Не смог загрузить выстрел");
                delete s;
                return false;
            }
            // The players and their units have to be loaded before the shots. If the player is
            // gone or the unit is not found, the shot flies on without a source.
            if (player < 8 && g_Strateg[player] != nullptr && g_Strateg[player]->Dead == 0)
                s->source = TShotSource::Of(g_Strateg[player]->GetUnit(index));
        }
        // Any other number beyond the eight players is turned into the one value that stands for
        // no owner.
        if (s->owner >= 8 && s->owner != SHOT_NO_OWNER)
            s->owner = SHOT_NO_OWNER;
        // Checked after the source bytes are consumed, so dropping the shot leaves the stream at
        // the start of the next record.
        if (!IsUsableShot(*s)) {
            ReportErrorInt("LoadShots: a shot of unknown type or broken flight is dropped, type ", s->type);
            delete s;
            continue;
        }
        // Read in list order and kept in it: the shots step in the order the saving game had.
        if (tail != nullptr) {
            tail->next = s;
            s->prev = tail;
        } else {
            g_ShotList = s;
        }
        tail = s;
    }
    return true;
}
