#pragma once
// Sound effects: short mono WAV files under "media\" played in 3-D around the listener. The caller
// (scene/sound_placement.h, which places a sound relative to the view and chooses it by the owner's
// nation) names the sound and its place; this module decides whether it is heard (sound on,
// distance, how many like sounds already play), picks one of 16 slots, builds the file name, loads
// or shares the wave data and plays it. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/wav.h"

// One of the ten sound entries of a unit type (one per sound sub-kind 0..9).
struct TUnitSoundEntry {
    const char* name = nullptr;   // relative to "Units\", ending in "_1.wav" when variants exist
    std::uint8_t loop = 0;
    std::uint8_t positioned = 0;
    std::uint8_t variants = 0;
    std::uint8_t unused = 0;
};

constexpr int g_SoundSlotCount = 16;
constexpr int SOUND_FILE_NAME_SIZE = 256;

// Categories of sounds (PlaySoundEvent's, scene/sound_placement.h).
enum : std::uint8_t {
    SOUND_INTERFACE = 1,
    SOUND_BUILDING = 2,
    SOUND_UNIT = 3,
    SOUND_LEADIN = 4,
    SOUND_NONE = 5,
    SOUND_BLAST = 6,
    SOUND_FIRE = 7,
    SOUND_AMBIENCE = 8,
    SOUND_ANNOUNCE = 9,
};

// The object of the lead-in and blast categories: a map point in pixels.
struct TSoundPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// A wave file read whole into memory; invalid when it could not be read.
class TWaveFile {
public:
    explicit TWaveFile(const std::string& hostPath);
    std::uint32_t m_DataSize = 0;
    std::uint32_t m_bValid = 0;
    std::vector<std::uint8_t> m_Data;
    plat::WaveFormat m_Format;
};

class TSoundManager {
public:
    explicit TSoundManager(void* hWnd);
    ~TSoundManager();
    TSoundManager(const TSoundManager&) = delete;
    TSoundManager& operator=(const TSoundManager&) = delete;

    // Opens the output and places the listener; false when no output can be opened.
    bool Init();
    bool LoadSound(const char* fileName, int slot);
    bool FillBuffer(int slot);
    // One frame: finished sounds (every sound under a front menu) are released, looping ones age,
    // and the ambience of the map's kind starts when its time has come.
    void Update(bool frontMenuOpen, std::uint8_t ambience);
    void ReleaseSlot(int slot);

    bool m_bDeviceOpen = false;
    void* m_hWnd = nullptr;
    std::unique_ptr<plat::AudioBuffer> m_pBuffers[g_SoundSlotCount];
    // The 3-D side of each buffer, taken when the sound starts (null before).
    plat::AudioBuffer* m_p3DBuffers[g_SoundSlotCount] = {};
    std::uint32_t m_BufferSizes[g_SoundSlotCount] = {};
    // Null for a slot whose buffer shares another slot's data.
    std::unique_ptr<TWaveFile> m_pWaveFiles[g_SoundSlotCount];

private:
    // Frees the slot's buffer and reader, leaving its table entry alone.
    void ReleaseBuffer(int slot);
};

extern TSoundManager* g_pSoundManager;

// One playback slot. priority 0 = free.
struct TSoundSlot {
    std::uint8_t priority = 0;
    std::uint8_t category = 0;
    std::uint8_t subKind = 0;
    std::uint16_t id = 0;
    std::uint8_t loop = 0; // 0 one-shot; looping: 1 when (re)requested, counted up each update
    std::int32_t distance = 0;
    char fileName[SOUND_FILE_NAME_SIZE] = {};
};
extern TSoundSlot g_SoundSlots[g_SoundSlotCount];

// The place of the sound being started (x, y, z); y is always 0.
extern float g_SoundPosition[3];
extern float g_SoundMinDistance;
extern float g_SoundMaxDistance;
// Millisecond tick of the last ambience start, and the update counter.
extern std::uint32_t g_AmbienceTime;
extern std::uint32_t g_SoundFrameCounter;
// This system has no wave-out mixer: no device is counted and no volume is saved.
extern std::uint32_t g_WaveOutDevices;
extern std::uint32_t g_SavedWaveVolume;

// Start-up: false leaves sound off for this run (the player's setting is not written).
bool IniDirectSound(void* hWnd);
// Shutdown: releases every slot, the listener, the output and the manager.
void RestoreWaveVolume();
// Whether sound is on and has an output, so that a sound asked for now can play.
bool SoundCanPlay();
// A sound's priority as it is started: 0 counts as 1, and none is above 8.
std::uint8_t SoundPriority(std::uint8_t priority);
// Places the sound about to start x pixels right of and z below the view's centre; false when it
// lies beyond the maximum distance. distance: how far it lies.
bool PlaceSound(float x, float z, std::int32_t& distance);
// The sound about to start plays at the listener, unplaced (distance 0).
void UnplaceSound(std::int32_t& distance);
// Starts an unplaced sound of a category (the interface, the ambience of a map kind, an announcement)
// when sound can play.
void PlayUnplacedSound(std::uint8_t category, std::uint8_t subKind, std::uint8_t priority);
// Once per frame. frontMenuOpen: a front menu window is open (every sound stops, no ambience
// starts); ambience: the map's kind, whose ambience plays every fifty seconds while the music is off.
void UpdateSounds(bool frontMenuOpen, std::uint8_t ambience);
void SetSoundDistances();
void StopAllSounds();

// Results of StartSound.
enum : std::uint8_t {
    SOUND_STARTED = 0, // played, renewed or skipped by the rules
    SOUND_NO_SLOT = 1,
    SOUND_STOP_REFUSED = 3,
    SOUND_LOAD_FAILED = 4,
    SOUND_NO_3D = 5,
    SOUND_3D_REFUSED = 6,
    SOUND_PLAY_REFUSED = 7,
};
std::uint8_t StartSound(std::uint8_t category, std::uint16_t id, std::uint8_t subKind, std::uint8_t priority,
                        std::uint8_t loop, const TUnitSoundEntry* entry, std::int32_t distance);

enum class TSoundVerdict : std::uint8_t { Free, Crowded, Renew, Skip };
// slot: the slot of the same category, sub-kind and id that is farthest away, or -1.
TSoundVerdict CheckSoundSlots(std::uint8_t category, std::uint16_t id, std::uint8_t subKind, int& slot);

// Names relative to "media\".
std::string GetSoundFileName(int slot, const TUnitSoundEntry* entry);
std::string GetBuildingSoundName(std::uint16_t id, std::uint8_t subKind);

// Every name GetSoundFileName can give without a unit entry (every variant), for the sample data.
std::vector<std::string> ListFixedSoundNames();

// Tests replace the tick source of the ambience timer (null restores the default).
void SetSoundClock(std::uint32_t (*clock)());
