/*
 * Plays placed and unplaced sounds from a fixed table of slots, where entry i of g_SoundSlots
 * describes the buffer at index i in TSoundManager. A request first writes the shared position
 * through PlaceSound or UnplaceSound; StartSound then weighs it against like sounds, picks a slot,
 * fills the entry, derives the file name from it, loads the wave and starts it. UpdateSounds frees
 * finished slots, ages loops and starts the ambience. IniDirectSound has to succeed first, since
 * without a manager no sound starts.
 */
#include "devices/sound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/error_log.h"
#include "core/settings.h"
#include "devices/display.h"
#include "platform/clock.h"
#include "platform/paths.h"

TSoundManager* g_pSoundManager = nullptr;
// Priority 0 marks an entry as free, so an entry in use must hold at least 1.
TSoundSlot g_SoundSlots[g_SoundSlotCount];
// Handed to StartSound through these globals and not as arguments: CurrentSoundParams reads them
// when a sound starts or is renewed, so they must be set right before.
float g_SoundPosition[3] = {};
float g_SoundMinDistance = 0.0f;
float g_SoundMaxDistance = 0.0f;
std::uint32_t g_AmbienceTime = 0;
std::uint32_t g_SoundFrameCounter = 0;
std::uint32_t g_WaveOutDevices = 0;
std::uint32_t g_SavedWaveVolume = 0;

namespace {

// The listener stands still at the origin; sounds are placed relative to it.
constexpr float kRollOffFactor = 5.0f;
constexpr float kDistanceFactor = 1.0f;
constexpr std::uint32_t kAmbienceInterval = 50000;
// The first ambience comes 20 s after start.
constexpr std::uint32_t kAmbienceStartOffset = 30000;
// A loop has to be requested again to stay alive. Started at 1, it reaches 11 after ten updates
// and is released by the eleventh, unless StartSound has set it back to 1.
constexpr std::uint8_t kLoopAgeLimit = 11;
// A like sound beyond the third plays only this much nearer than the farthest one.
constexpr std::int32_t kCrowdMargin = 300;

// Initialised with a constant address, so it is valid before any other set-up runs.
std::uint32_t (*g_SoundClock)() = &plat::GetTickCountMs;
// Clears the descriptions alone; the buffers belong to the manager and are released there.
void ClearSlotTable()
{
    for (TSoundSlot& s : g_SoundSlots)
        s = TSoundSlot{};
}

// Variant("Misc\\Blasts\\Small", 2) gives "Misc\\Blasts\\Small_2.wav". The buffer has room for a
// number of up to ten characters.
std::string Variant(const char* base, int n)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "_%d.wav", n);
    return std::string(base) + buf;
}

// Building types whose sound is shared by every nation (key 250 + type).
constexpr bool kCommonBuildingSound[28] = {
    true,  true,  true,  false, false, false, false, true,  true,  true,  true,  true,  true,  true,
    false, true,  false, true,  true,  false, true,  true,  true,  true,  false, true,  false, false,
};

// The key is 250 + type for a shared sound and 25 * nation + type for a national one; the national
// rows end at 119, so the two ranges stay apart. The name lacks the "Buildings\\" prefix, the
// variant number and the extension.
struct TBuildingSoundRow {
    int key;
    std::string name;
};

// The table is searched in this order; the first row with the key wins.
const std::vector<TBuildingSoundRow>& BuildingSoundTable()
{
    // Built once, on the first call, and constant afterwards, so the returned reference stays
    // valid while the program runs.
    static const std::vector<TBuildingSoundRow> table = [] {
        std::vector<TBuildingSoundRow> rows = {
            {250, "common\\Electro_Station\\Electro"},     {270, "common\\air_hangar\\AHangar"},
            {265, "common\\barn\\barn"},                   {261, "common\\gold_mine\\gold_mine"},
            {271, "common\\guard_tower\\gtower"},          {272, "common\\harbour\\harbour"},
            {267, "common\\hospital\\hospital"},           {262, "common\\lesopilka\\lesopilka"},
            {258, "common\\market\\Market"},               {263, "common\\oil_pump\\oil_pump"},
            {260, "common\\ore_mine\\ore_mine"},           {257, "common\\pillbox\\pillbox"},
            {273, "common\\stables\\stables"},             {268, "common\\Medic_Spot\\Medic_Spot"},
            {259, "common\\House\\House"},                 {252, "common\\Sci_Acad\\Sci_Acad"},
        };
        const char* const nations[5] = {"russia", "england", "france", "germany", "austria"};
        const struct {
            int type;
            const char* path;
        } perNation[7] = {
            {6, "city_center\\city_center"}, {4, "Quarters\\Quarters"},     {16, "Artillery_Depot\\Arti_Depot"},
            {14, "Mint\\Mint"},              {19, "Tank_Plant\\Tank_Plant"}, {3, "Build_Acad\\Build_Acad"},
            {5, "War_Acad\\War_Acad"},
        };
        // Nation 2 with type 6 gives key 56 and "france\\city_center\\city_center".
        for (int n = 0; n < 5; ++n)
            for (const auto& row : perNation)
                rows.push_back({25 * n + row.type, std::string(nations[n]) + "\\" + row.path});
        rows.push_back({251, "common\\constructing_buildings\\const_buildings"});
        return rows;
    }();
    return table;
}

// Cuts a name that is too long and terminates it in either case. StartSound loads by the stored
// copy, so a cut name is also the one looked up on disk.
void CopyName(char (&dst)[SOUND_FILE_NAME_SIZE], const std::string& src)
{
    const std::size_t n = std::min(src.size(), sizeof dst - 1);
    std::memcpy(dst, src.data(), n);
    dst[n] = 0;
}

// The mode makes the position an offset from the listener, which is why callers pass relative
// coordinates.
plat::Sound3DParams CurrentSoundParams()
{
    plat::Sound3DParams p;
    p.x = g_SoundPosition[0];
    p.y = g_SoundPosition[1];
    p.z = g_SoundPosition[2];
    p.minDistance = g_SoundMinDistance;
    p.maxDistance = g_SoundMaxDistance;
    p.mode = plat::Sound3DMode::HeadRelative;
    return p;
}

} // namespace

// ---------------------------------------------------------------- TWaveFile

TWaveFile::TWaveFile(const std::string& hostPath)
{
    plat::WaveData wave;
    if (!plat::ReadWaveFile(hostPath, wave))
        return;
    m_Format = wave.format;
    m_Data = std::move(wave.samples);
    // The size is read from m_Data because the samples have just been moved out of the local wave.
    m_DataSize = static_cast<std::uint32_t>(m_Data.size());
    // Set last, once format and samples are in place; LoadSound tests it before using either.
    m_bValid = 1;
}

// ---------------------------------------------------------------- TSoundManager

TSoundManager::TSoundManager(void* hWnd) : m_hWnd(hWnd) {}

// The buffers must go before the audio output closes. The flag skips the close when Init could not
// open the output.
TSoundManager::~TSoundManager()
{
    for (int i = 0; i < g_SoundSlotCount; ++i)
        ReleaseBuffer(i);
    if (m_bDeviceOpen)
        plat::AudioClose();
}

bool TSoundManager::Init()
{
    // The mix runs as the primary buffer was set up: stereo, 16-bit, 22050 Hz.
    if (!plat::AudioOpen(22050)) {
        ReportError("TSoundManager::Init: the audio output cannot be opened");
        return false;
    }
    m_bDeviceOpen = true;
    plat::ListenerParams listener;
    listener.distanceFactor = kDistanceFactor;
    listener.rollOffFactor = kRollOffFactor;
    plat::SetAudioListener(listener);
    return true;
}

// The 3D pointer refers to the same object that m_pBuffers owns, so it is cleared before the owner
// lets go. The slot index is not checked here, and the table entry is left alone.
void TSoundManager::ReleaseBuffer(int slot)
{
    m_pWaveFiles[slot].reset();
    m_p3DBuffers[slot] = nullptr;
    m_pBuffers[slot].reset();
    m_BufferSizes[slot] = 0;
}

// Frees buffer and entry together. The file name may stay behind, because LoadSound compares names
// only for slots that still hold a wave and a buffer.
void TSoundManager::ReleaseSlot(int slot)
{
    if (slot < 0 || slot >= g_SoundSlotCount)
        return;
    ReleaseBuffer(slot);
    TSoundSlot& s = g_SoundSlots[slot];
    s.priority = 0;
    s.category = 0;
    s.subKind = 0;
    s.id = 0;
    s.loop = 0;
}

// Gets the sound from a slot that already holds the same file, or else from disk. The entry in
// g_SoundSlots must be filled already. On failure the caller releases the slot, as StartSound
// does.
bool TSoundManager::LoadSound(const char* fileName, int slot)
{
    if (m_BufferSizes[slot] != 0 && m_pBuffers[slot]) {
        // The table entry was just filled for the new sound: only the old buffer goes.
        if (m_pBuffers[slot]->Stop())
            ReleaseBuffer(slot);
    }
    // A duplicate gets no wave file of its own, so only the slot that read the file can serve as a
    // source; once that slot is released, the next request reads the disk again.
    for (int i = 0; i < g_SoundSlotCount; ++i) {
        if (i == slot || !m_pWaveFiles[i] || !m_pBuffers[i] || std::strcmp(g_SoundSlots[i].fileName, fileName) != 0)
            continue;
        m_pBuffers[slot] = m_pBuffers[i]->Duplicate();
        if (!m_pBuffers[slot])
            return false;
        m_BufferSizes[slot] = m_BufferSizes[i];
        return true;
    }
    auto wave = std::make_unique<TWaveFile>(plat::ResolvePath(std::string("media\\") + fileName));
    // Takes uncompressed PCM with fewer than two channels, since a placed sound gets its left and
    // right from its position.
    if (!wave->m_bValid || wave->m_Format.formatTag != plat::kWaveFormatPcm || wave->m_Format.channels >= 2)
        return false;
    plat::PcmFormat format;
    format.sampleRate = wave->m_Format.samplesPerSec;
    format.channels = wave->m_Format.channels;
    format.bitsPerSample = wave->m_Format.bitsPerSample;
    m_pBuffers[slot] = plat::AudioBuffer::Create(format, wave->m_DataSize, true);
    if (!m_pBuffers[slot])
        return false;
    // Both the size and the wave must be stored before FillBuffer: the size is read while the
    // local pointer still owns the wave, and FillBuffer takes its data from the slot.
    m_BufferSizes[slot] = wave->m_DataSize;
    m_pWaveFiles[slot] = std::move(wave);
    return FillBuffer(slot);
}

bool TSoundManager::FillBuffer(int slot)
{
    if (!m_pBuffers[slot] || !m_pWaveFiles[slot])
        return false;
    const auto& data = m_pWaveFiles[slot]->m_Data;
    // The buffer holds whole frames; a trailing partial frame of the file is left out.
    const std::size_t n = std::min<std::size_t>(data.size(), m_pBuffers[slot]->Size());
    return m_pBuffers[slot]->Write(0, std::span<const std::uint8_t>(data.data(), n));
}

// Frees slots before it considers the ambience, so the ambience can take a slot that has just
// become free.
void TSoundManager::Update(bool menu, std::uint8_t ambience)
{
    for (int i = 0; i < g_SoundSlotCount; ++i) {
        if (!m_pBuffers[i])
            continue;
        const bool playing = (m_pBuffers[i]->GetStatus() & plat::kAudioStatusPlaying) != 0;
        // An open menu silences everything; otherwise a sound that has ended gives its slot back
        // here.
        if (menu || !playing) {
            ReleaseSlot(i);
            continue;
        }
        // Zero means the sound does not loop and ends by itself; any other value is the loop's age
        // in updates.
        std::uint8_t& loop = g_SoundSlots[i].loop;
        if (loop != 0) {
            if (loop < kLoopAgeLimit)
                ++loop;
            else
                ReleaseSlot(i);
        }
    }
    if (!menu) {
        const std::uint32_t now = g_SoundClock();
        // The unsigned difference stays right when the millisecond counter wraps. While music is
        // on the time is not renewed, so an overdue ambience starts with the first update after
        // the music is switched off.
        if (now - g_AmbienceTime > kAmbienceInterval && g_bMusicOn == 0) {
            PlayUnplacedSound(SOUND_AMBIENCE, ambience, 0);
            // Renewed even when the ambience could not start, so the next attempt waits a full
            // interval.
            g_AmbienceTime = now;
        }
    }
}

// ---------------------------------------------------------------- module functions

void SetSoundDistances()
{
    // Tied to the screen height: 600 rows give 240 and 720. Sounds take the values when they
    // start, so a change of resolution needs another call.
    g_SoundMinDistance = static_cast<float>(0.4 * g_ScreenHeight);
    g_SoundMaxDistance = static_cast<float>(1.2 * g_ScreenHeight);
}

bool IniDirectSound(void* hWnd)
{
    // Without a sound manager nothing plays for this run; the player's setting (g_bSoundOn) is
    // left as it is, so a machine without audio this time does not lose it when the settings are
    // saved later.
    ClearSlotTable();
    // The old manager closes its audio output in its destructor, which has to happen before the
    // new one opens it.
    delete g_pSoundManager;
    g_pSoundManager = new TSoundManager(hWnd);
    SetSoundDistances();
    if (!g_pSoundManager->Init()) {
        // A null manager is what the other functions test, so one that failed to open must not
        // stay behind.
        delete g_pSoundManager;
        g_pSoundManager = nullptr;
        return false;
    }
    g_SoundFrameCounter = 0;
    // Backdated so that part of the interval has already passed. If the clock reads less than the
    // offset the value wraps, and the unsigned difference in Update still comes out right.
    g_AmbienceTime = g_SoundClock() - kAmbienceStartOffset;
    return true;
}

// Shuts the sound down: the table entries are freed along with the buffers, then the manager goes.
// A second call returns at once.
void RestoreWaveVolume()
{
    if (!g_pSoundManager)
        return;
    for (int i = 0; i < g_SoundSlotCount; ++i)
        g_pSoundManager->ReleaseSlot(i);
    delete g_pSoundManager;
    g_pSoundManager = nullptr;
}

// Keeps the manager, so new sounds can start straight away. A buffer that refuses to stop keeps
// its slot until Update finds it finished.
void StopAllSounds()
{
    if (!g_pSoundManager)
        return;
    for (int i = 0; i < g_SoundSlotCount; ++i) {
        auto& buffer = g_pSoundManager->m_pBuffers[i];
        if (buffer && buffer->Stop())
            g_pSoundManager->ReleaseSlot(i);
    }
}

// The counter advances with or without a sound manager.
void UpdateSounds(bool frontMenuOpen, std::uint8_t ambience)
{
    if (g_pSoundManager)
        g_pSoundManager->Update(frontMenuOpen, ambience);
    ++g_SoundFrameCounter;
}

// Counts entries in use in three narrowing steps: same category, same sub-kind as well, same id as
// well. slot becomes the farthest full match, or -1 if there is none; of equal distances the later
// entry wins.
TSoundVerdict CheckSoundSlots(std::uint8_t category, std::uint16_t id, std::uint8_t subKind, int& slot)
{
    int c1 = 0, c2 = 0, c3 = 0;
    slot = -1;
    for (int i = 0; i < g_SoundSlotCount; ++i) {
        const TSoundSlot& s = g_SoundSlots[i];
        if (s.priority == 0 || s.category != category)
            continue;
        ++c1;
        if (s.subKind != subKind)
            continue;
        ++c2;
        if (s.id != id)
            continue;
        ++c3;
        if (slot < 0 || s.distance >= g_SoundSlots[slot].distance)
            slot = i;
    }
    const bool crowded = c1 >= 3 && c2 >= 3;
    // Id 0 stands for sounds without an identity, so a match is no reason to skip or renew; three
    // like sounds merely make it crowded, and StartSound decides by distance.
    if (id == 0)
        return crowded ? TSoundVerdict::Crowded : TSoundVerdict::Free;
    if (c1 == 0 || c2 == 0)
        return TSoundVerdict::Free;
    // A source with an id sounds once at a time: its loop is renewed, and a single sound is left
    // to finish. A full match guarantees that slot is valid here.
    if (c3 > 0)
        return g_SoundSlots[slot].loop != 0 ? TSoundVerdict::Renew : TSoundVerdict::Skip;
    return crowded ? TSoundVerdict::Skip : TSoundVerdict::Free;
}

// The id holds nation * 100 + type. Id 206 is type 6 of nation 2, which is not shared, so key 56
// leads to the French city center; id 208 is type 8, shared, and leads to key 258, the market.
std::string GetBuildingSoundName(std::uint16_t id, std::uint8_t subKind)
{
    const int t = id % 100;
    const int n = id / 100;
    std::string name;
    int variant = 0;
    switch (subKind) {
    case 3:
        name = "common\\constructing_buildings\\const_buildings";
        variant = std::rand() % 3 + 1;
        break;
    case 4:
        name = "common\\dead_building\\dead_building";
        variant = std::rand() % 3 + 1;
        break;
    case 5:
        name = "common\\Anounces\\UpgComplete";
        break;
    case 6:
        // Returned directly because this file lies outside the "Buildings\\" folder that the last
        // line puts in front.
        return "units\\weapons\\machinegun2\\machinegun_1.wav";
    default: {
        // Types beyond the flag table have no common sound.
        const bool common = t < static_cast<int>(std::size(kCommonBuildingSound)) && kCommonBuildingSound[t];
        const int key = common ? 250 + t : t + 25 * n;
        // Stays in place when no row has the key; variant is then still 0, which gives a plain
        // name without a number.
        name = "nosound";
        for (const auto& row : BuildingSoundTable()) {
            if (row.key == key) {
                name = row.name;
                variant = std::rand() % 3 + 1;
                break;
            }
        }
        break;
    }
    }
    return "Buildings\\" + (variant == 0 ? name + ".wav" : Variant(name.c_str(), variant));
}

// Reads category, sub-kind and id from the slot's entry, so these must be filled first. The
// variant is drawn at random, so two calls may differ; StartSound calls it once and keeps the
// result.
std::string GetSoundFileName(int slot, const TUnitSoundEntry* entry)
{
    const TSoundSlot& s = g_SoundSlots[slot];
    switch (s.category) {
    case SOUND_INTERFACE:
        if (s.subKind == 1)
            return "Clicks\\Button_YES.wav";
        if (s.subKind == 2)
            return "Clicks\\Button_NO.wav";
        return "Clicks\\Button.wav";
    case SOUND_BUILDING:
        return GetBuildingSoundName(s.id, s.subKind);
    case SOUND_UNIT: {
        if (!entry || !entry->name)
            return "Units\\";
        // "tank_1.wav" loses its last six characters and, with a draw of 3, becomes "tank_3.wav".
        std::string name = entry->name;
        // The variant replaces "_1.wav"; a name too short to hold it is used as it stands.
        if (entry->variants >= 2 && name.size() >= 6)
            name = Variant(name.substr(0, name.size() - 6).c_str(), std::rand() % entry->variants + 1);
        return "Units\\" + name;
    }
    case SOUND_LEADIN:
        // Sub-kind 1 draws from files 1 to 6, the others from 7 to 9, so the two groups do not
        // overlap.
        if (s.subKind == 1)
            return Variant("Misc\\LeadIns\\LeadIn", std::rand() % 6 + 1);
        return Variant("Misc\\LeadIns\\LeadIn", std::rand() % 3 + 7);
    case SOUND_BLAST:
        switch (s.subKind) {
        case 0:
            return Variant("Misc\\Blasts\\Small", std::rand() % 3 + 1);
        case 1:
            return Variant("Misc\\Blasts\\Medium", std::rand() % 3 + 1);
        case 3:
            return Variant("Misc\\Blasts\\Water_Big", (std::rand() & 1) + 1);
        case 4:
            return Variant("Misc\\Blasts\\Water_Medium", (std::rand() & 1) + 1);
        case 5:
            return Variant("Misc\\Blasts\\Water_Small", (std::rand() & 1) + 1);
        // Sub-kind 2 and unknown ones take the big blast.
        default:
            return Variant("Misc\\Blasts\\Big", std::rand() % 3 + 1);
        }
    case SOUND_FIRE:
        return "Misc\\Fire\\Fire.wav";
    case SOUND_AMBIENCE:
        return s.subKind == 3 ? "Misc\\Ambience\\Winter.wav" : "Misc\\Ambience\\Country.wav";
    case SOUND_ANNOUNCE:
        switch (s.subKind) {
        case 1:
            return "Misc\\Horns\\You_Win.wav";
        case 2:
            return "Misc\\Horns\\You_Lose.wav";
        case 3:
            return "Misc\\Anounces\\AirRaid.wav";
        case 4:
            return Variant("Misc\\Anounces\\Attack", std::rand() % 3 + 1);
        default:
            return "Clicks\\Button.wav";
        }
    default:
        return "Clicks\\Button.wav";
    }
}

// Has to be kept in step with GetSoundFileName and GetBuildingSoundName: a fixed name or variant
// added there needs a line here. Unit sounds are absent because their names come from the caller's
// entries.
std::vector<std::string> ListFixedSoundNames()
{
    std::vector<std::string> names = {
        "Clicks\\Button.wav",          "Clicks\\Button_YES.wav",       "Clicks\\Button_NO.wav",
        "Misc\\Fire\\Fire.wav",        "Misc\\Ambience\\Winter.wav",   "Misc\\Ambience\\Country.wav",
        "Misc\\Horns\\You_Win.wav",    "Misc\\Horns\\You_Lose.wav",    "Misc\\Anounces\\AirRaid.wav",
        "Buildings\\common\\Anounces\\UpgComplete.wav", "units\\weapons\\machinegun2\\machinegun_1.wav",
    };
    auto variants = [&](const std::string& base, int first, int last) {
        for (int n = first; n <= last; ++n)
            names.push_back(Variant(base.c_str(), n));
    };
    // Covers both lead-in groups, 1 to 6 and 7 to 9.
    variants("Misc\\LeadIns\\LeadIn", 1, 9);
    for (const char* b : {"Small", "Medium", "Big"})
        variants(std::string("Misc\\Blasts\\") + b, 1, 3);
    for (const char* b : {"Water_Big", "Water_Medium", "Water_Small"})
        variants(std::string("Misc\\Blasts\\") + b, 1, 2);
    variants("Misc\\Anounces\\Attack", 1, 3);
    variants("Buildings\\common\\constructing_buildings\\const_buildings", 1, 3);
    variants("Buildings\\common\\dead_building\\dead_building", 1, 3);
    // Three variants per row, matching the random choice in GetBuildingSoundName.
    for (const auto& row : BuildingSoundTable()) {
        const std::string base = "Buildings\\" + row.name;
        if (row.key != 251) // already listed above
            variants(base, 1, 3);
    }
    return names;
}

// Does not look at the player's sound setting; callers test SoundCanPlay. SOUND_STARTED is also
// returned when the request was dropped in favour of sounds already playing.
std::uint8_t StartSound(std::uint8_t category, std::uint16_t id, std::uint8_t subKind, std::uint8_t priority,
                        std::uint8_t loop, const TUnitSoundEntry* entry, std::int32_t distance)
{
    TSoundManager* m = g_pSoundManager;
    if (!m)
        return SOUND_NO_SLOT;
    int like = -1;
    switch (CheckSoundSlots(category, id, subKind, like)) {
    case TSoundVerdict::Skip:
        return SOUND_STARTED;
    case TSoundVerdict::Renew:
        // The looping sound plays on from where it is; only its place and age change.
        if (plat::AudioBuffer* b3d = m->m_p3DBuffers[like])
            b3d->Set3DParams(CurrentSoundParams());
        g_SoundSlots[like].loop = 1;
        return SOUND_STARTED;
    case TSoundVerdict::Crowded:
        // With like sounds at 100, 250 and 400, a new one at 50 passes because 50 + 300 does not
        // exceed 400, while one at 150 is dropped. One that passes goes through the normal slot
        // search and does not replace the farthest.
        if (like < 0 || distance + kCrowdMargin > g_SoundSlots[like].distance)
            return SOUND_STARTED;
        break;
    case TSoundVerdict::Free:
        break;
    }

    int slot = -1;
    for (int i = 0; i < g_SoundSlotCount; ++i) {
        if (g_SoundSlots[i].priority == 0) {
            slot = i;
            break;
        }
    }
    // With no free slot the lowest priority gives way, the first of equals. A new sound may
    // displace its own priority but not a higher one: against a table full of 5s, a 5 takes slot 0
    // and a 4 is turned away.
    if (slot < 0) {
        slot = 0;
        for (int i = 1; i < g_SoundSlotCount; ++i)
            if (g_SoundSlots[i].priority < g_SoundSlots[slot].priority)
                slot = i;
        if (g_SoundSlots[slot].priority > priority)
            return SOUND_NO_SLOT;
    }
    // The old sound must stop before its slot is emptied; if it refuses, it keeps the slot and its
    // entry.
    if (g_SoundSlots[slot].priority != 0 || m->m_pBuffers[slot]) {
        if (m->m_pBuffers[slot] && !m->m_pBuffers[slot]->Stop())
            return SOUND_STOP_REFUSED;
        m->ReleaseSlot(slot);
    }

    // Filled before the name is asked for, because GetSoundFileName reads this entry. From here on
    // each failure releases the slot, or it would count as taken with nothing playing.
    TSoundSlot& s = g_SoundSlots[slot];
    s.priority = priority;
    s.category = category;
    s.subKind = subKind;
    s.id = id;
    s.loop = loop;
    s.distance = distance;
    CopyName(s.fileName, GetSoundFileName(slot, entry));

    if (!m->LoadSound(s.fileName, slot)) {
        m->ReleaseSlot(slot);
        return SOUND_LOAD_FAILED;
    }
    plat::AudioBuffer* buffer = m->m_pBuffers[slot].get();
    if (!buffer || !buffer->Has3D()) {
        m->ReleaseSlot(slot);
        return SOUND_NO_3D;
    }
    // A second, non-owning pointer to the slot's buffer, used to move a loop when it is renewed;
    // ReleaseBuffer clears it.
    m->m_p3DBuffers[slot] = buffer;
    if (!buffer->Set3DParams(CurrentSoundParams())) {
        m->ReleaseSlot(slot);
        return SOUND_3D_REFUSED;
    }
    // Volume 100 gives 0, 50 gives -1000 and 0 gives -2000; the signed cast lets the difference go
    // below zero. The setting is read at the start, so a later change reaches new sounds only.
    if (!buffer->SetVolume((static_cast<std::int32_t>(g_SoundVolume) - 100) * 20) || !buffer->SetCurrentPosition(0) ||
        !buffer->Play(loop != 0)) {
        m->ReleaseSlot(slot);
        return SOUND_PLAY_REFUSED;
    }
    return SOUND_STARTED;
}

bool SoundCanPlay() { return g_bSoundOn == 1 && g_pSoundManager != nullptr; }

// Raises 0 to 1, because a stored 0 would mark the slot as free while its sound plays, and lowers
// anything above 8 to 8.
std::uint8_t SoundPriority(std::uint8_t priority) { return priority == 0 ? 1 : std::min<std::uint8_t>(priority, 8); }

// Offsets 300 and 400 give a distance of 500, within the limit of 720 at 600 rows. When it returns
// false the shared position has changed already but distance has not.
bool PlaceSound(float x, float z, std::int32_t& distance)
{
    g_SoundPosition[0] = x;
    g_SoundPosition[1] = 0.0f;
    g_SoundPosition[2] = z;
    const float d = std::sqrt(x * x + z * z);
    // Written as a negated comparison so that a NaN distance is refused too, before the conversion
    // to an integer.
    if (!(d <= g_SoundMaxDistance))
        return false;
    distance = static_cast<std::int32_t>(d);
    return true;
}

// Puts the sound at the listener with distance 0. Once three like unplaced sounds play, another is
// dropped, since 0 + 300 exceeds 0.
void UnplaceSound(std::int32_t& distance)
{
    g_SoundPosition[0] = g_SoundPosition[1] = g_SoundPosition[2] = 0.0f;
    distance = 0;
}

// Passes id 0, so such a sound is limited by crowding and not by identity. It plays once, and the
// outcome of the start is not reported.
void PlayUnplacedSound(std::uint8_t category, std::uint8_t subKind, std::uint8_t priority)
{
    if (!SoundCanPlay())
        return;
    std::int32_t distance = 0;
    UnplaceSound(distance);
    StartSound(category, 0, subKind, SoundPriority(priority), 0, nullptr, distance);
}

// Null restores the platform clock. Best set before IniDirectSound, which takes the ambience start
// time from the clock in use; times from two clocks cannot be compared.
void SetSoundClock(std::uint32_t (*clock)()) { g_SoundClock = clock ? clock : &plat::GetTickCountMs; }
