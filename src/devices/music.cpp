/*
 * Plays one streamed piece at a time and steps through a playlist as pieces end. PlayMusic alone
 * opens the device and the stream; UpdateMusic, run each frame, acts only while g_MusicState is 1
 * and calls PlayMusic to reopen the current track or start the next one. StopMusic and ResumeMusic
 * switch that state but keep the stream, while FreeMusic drops the stream and keeps state and
 * track, so the next UpdateMusic can reopen the same piece.
 */
#include "devices/music.h"

#include <bitset>
#include <string>

#include "core/error_log.h"
#include "core/settings.h"
#include "devices/video.h"
#include "platform/clock.h"
#include "platform/paths.h"

// The order is a contract: 0 to 10 run in sequence, 11 to 15 are indexed by nation, and 16 to 20
// are picked by number in GetCampaignMusicTrack.
const char g_MusicTracks[MUSIC_TRACK_COUNT][50] = {
    "akt3.ogg",
    "akt2.ogg",
    "akt4.ogg",
    "akt7.ogg",
    "France.ogg",
    "akt5.ogg",
    "akt1.ogg",
    "akt6.ogg",
    "akt8.ogg",
    "Marsh.ogg",
    "StartGame.ogg",
    "National\\Russia.ogg",
    "National\\Englich.ogg",
    "National\\France.ogg",
    "National\\Germany.ogg",
    "National\\Avstrya.ogg",
    "CampaignMenu\\Russia.ogg",
    "CampaignMenu\\Englich.ogg",
    "CampaignMenu\\France.ogg",
    "CampaignMenu\\Germany.ogg",
    "CampaignMenu\\Avstriya.ogg",
};

std::shared_ptr<plat::MusicDevice> g_MusicDevice;
std::uint8_t g_bMusicDeviceFailed = 0;
std::shared_ptr<plat::MusicSound> g_MusicStream;
std::uint8_t g_MusicTrack = 0;
std::uint32_t g_MusicState = 0;
std::int64_t g_MusicChangeTime = 0;

namespace {

constexpr std::int64_t kChangeSpacingSeconds = 3;
constexpr int kNationCount = 5;

std::int64_t (*g_MusicClock)() = &plat::GetCalendarTime;

// The current track could not be opened: the playlist passes over it instead of opening it again
// in every frame.
bool g_bMusicTrackFailed = false;
// Tracks whose failure was logged (each is logged once per run).
std::bitset<MUSIC_TRACK_COUNT> g_MusicTrackReported;

bool VideoBusy() { return g_VideoPlaying != 0 || g_VideoState != 0; }

float VolumeOf(std::uint8_t percent) { return static_cast<float>(percent) * 0.01f; }

// Tracks 0 to 9 step by one. After 10, nation 2 gives 11 + 2 = 13, while nation 5 or 0xFF goes
// back to 0. An anthem or a campaign piece is also followed by 0.
std::uint8_t NextTrack(std::uint8_t current, std::uint8_t nation)
{
    if (current >= MUSIC_FIRST_ANTHEM)
        return 0;
    const std::uint8_t next = static_cast<std::uint8_t>(current + 1);
    if (next < MUSIC_FIRST_ANTHEM)
        return next;
    // A nation not yet set has no anthem.
    if (nation < kNationCount)
        return static_cast<std::uint8_t>(MUSIC_FIRST_ANTHEM + nation);
    return 0;
}

} // namespace

bool PlayMusic(std::uint8_t track)
{
    if (g_bMusicOn == 0 || track >= MUSIC_TRACK_COUNT || VideoBusy())
        return false;
    if (!g_MusicDevice) {
        // A failed device is remembered until ResetMusic, because UpdateMusic may call here every
        // frame and would otherwise retry and log each time.
        if (g_bMusicDeviceFailed)
            return false;
        g_MusicDevice = plat::OpenMusicDevice("", "");
        if (!g_MusicDevice) {
            g_bMusicDeviceFailed = 1;
            ReportError("Can't open BGMDevice!");
            return false;
        }
    }
    const std::string path = std::string("media\\Music\\") + g_MusicTracks[track];
    // Stored before the open, so that after a failure NextTrack counts on from the piece that
    // failed.
    g_MusicTrack = track;
    g_bMusicTrackFailed = false;
    g_MusicStream = plat::OpenMusicSound(g_MusicDevice, plat::OpenMusicSource(plat::ResolvePath(path)), true);
    if (!g_MusicStream) {
        g_bMusicTrackFailed = true;
        if (!g_MusicTrackReported[track]) {
            g_MusicTrackReported[track] = true;
            ReportError2("Can't open music file ", path);
        }
        return false;
    }
    if (g_MusicVolume <= 100)
        g_MusicStream->SetVolume(VolumeOf(g_MusicVolume));
    g_MusicStream->Play();
    g_MusicState = 1;
    return true;
}

void UpdateMusic(std::uint8_t nation)
{
    if (g_MusicState != 1)
        return;
    // State 1 without a stream or a failed open means the stream was freed or never opened, so the
    // same track is started, not the next.
    if (!g_MusicStream && !g_bMusicTrackFailed) {
        PlayMusic(g_MusicTrack);
        return;
    }
    if (g_MusicStream && g_MusicStream->IsPlaying())
        return;
    const std::int64_t now = g_MusicClock();
    // After a change at second 100 the next can come at 103. A run of files that won't open thus
    // advances one track per interval, not one per frame.
    if (g_MusicChangeTime != 0 && now - g_MusicChangeTime < kChangeSpacingSeconds)
        return;
    g_MusicChangeTime = now;
    g_MusicTrack = NextTrack(g_MusicTrack, nation);
    PlayMusic(g_MusicTrack);
}

void ResumeMusic()
{
    if (g_bMusicOn == 0 || VideoBusy())
        return;
    if (g_MusicStream) {
        if (g_MusicVolume <= 100)
            g_MusicStream->SetVolume(VolumeOf(g_MusicVolume));
        g_MusicStream->Play();
    }
    // Set even without a stream; UpdateMusic then opens the current track.
    g_MusicState = 1;
}

void StopMusic()
{
    if (!g_MusicStream)
        return;
    g_MusicStream->Stop();
    // State 2 keeps UpdateMusic from taking the silent stream for a piece that has ended.
    g_MusicState = 2;
}

// Changes only the open stream; g_MusicVolume is not written here, and PlayMusic and ResumeMusic
// apply that setting again.
bool SetMusicVolume(std::uint8_t percent)
{
    if (!g_MusicStream || percent > 100)
        return false;
    g_MusicStream->SetVolume(VolumeOf(percent));
    return true;
}

std::uint8_t GetMusicTrack() { return g_MusicTrack; }

std::uint8_t GetCampaignMusicTrack(int campaign)
{
    static const std::uint8_t pieces[6] = {0, 20, 17, 18, 19, 16};
    return campaign >= 0 && campaign < 6 ? pieces[campaign] : 0;
}

void PlayCampaignMusic(int campaign)
{
    const std::uint8_t track = GetCampaignMusicTrack(campaign);
    if (GetMusicTrack() != track)
        PlayMusic(track);
}

void FreeMusic()
{
    // Clearing the mark gives a track that failed another try once the device is opened again.
    g_bMusicTrackFailed = false;
    g_MusicStream.reset();
    g_MusicDevice.reset();
}

void ResetMusic()
{
    FreeMusic();
    g_bMusicDeviceFailed = 0;
    g_MusicTrack = 0;
    g_MusicState = 0;
    g_MusicChangeTime = 0;
    g_MusicTrackReported.reset();
}

// Null puts the calendar clock back; ResetMusic leaves the chosen clock in place.
void SetMusicClock(std::int64_t (*clock)()) { g_MusicClock = clock ? clock : &plat::GetCalendarTime; }
