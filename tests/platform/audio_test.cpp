/*
 * Checks mixing, 3D gain, streaming and music playback against computed sample values. The Mixer
 * tests open the capture backend at 22050 Hz and pull sound with AudioCaptureMix(n), which returns
 * n frames as interleaved left and right samples, so frame i lies at 2 * i and 2 * i + 1. Each
 * pull moves the playing voices on, and positions carry over to the next pull, so the number and
 * order of pulls matter in each test. The 3D test calls the gain function directly, and the device
 * test switches backends itself.
 */
#include "platform/audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "platform/music_stream.h"
#include "platform/ogg_encode.h"
#include "test_support.h"

namespace audio_test {

using namespace plat;

namespace {

class Mixer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The backend is chosen before opening, and TearDown closes before switching back, so the
        // change never falls on an open device.
        SetAudioBackend(AudioBackend::Capture);
        ASSERT_TRUE(AudioOpen(22050));
    }
    void TearDown() override
    {
        AudioClose();
        SetAudioBackend(AudioBackend::Device);
    }
};

// Packs values as 16-bit little-endian bytes, low byte first: -1234 is 0xFB2E and gives 2E, FB.
std::vector<std::uint8_t> Pcm16(std::initializer_list<int> values)
{
    std::vector<std::uint8_t> b;
    for (int v : values) {
        b.push_back(static_cast<std::uint8_t>(v & 0xFF));
        b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    }
    return b;
}

// Makes a buffer exactly as large as the data and fills it. A refused format or size comes back as
// null, and the caller must keep the pointer for as long as the sound is needed.
std::unique_ptr<AudioBuffer> MakeBuffer(const PcmFormat& f, const std::vector<std::uint8_t>& data, bool with3D = false)
{
    auto b = AudioBuffer::Create(f, static_cast<std::uint32_t>(data.size()), with3D);
    if (b)
        b->Write(0, data);
    return b;
}

} // namespace

TEST_F(Mixer, ConvertsEachSampleLayoutToTheStereoMix)
{
    struct Case {
        const char* what;
        PcmFormat format;
        std::vector<std::uint8_t> frame; // one frame, repeated
        // 8-bit samples are unsigned around 128: 0xC0 is 192, and (192 - 128) * 256 gives 16384. A
        // mono sample is expected in full on both sides.
        int left, right;
    } cases[] = {
        {"8-bit mono", {22050, 1, 8}, {0xC0}, 64 * 256, 64 * 256},
        {"8-bit stereo", {22050, 2, 8}, {0x00, 0xFF}, -128 * 256, 127 * 256},
        {"16-bit mono", {22050, 1, 16}, Pcm16({-1234}), -1234, -1234},
        {"16-bit stereo", {22050, 2, 16}, Pcm16({1000, -2000}), 1000, -2000},
        {"16-bit mono at 11025 Hz", {11025, 1, 16}, Pcm16({500}), 500, 500},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> data;
        for (int i = 0; i < 400; ++i)
            data.insert(data.end(), c.frame.begin(), c.frame.end());
        auto b = MakeBuffer(c.format, data);
        ASSERT_TRUE(b) << c.what;
        ASSERT_TRUE(b->Play(false));
        const auto out = AudioCaptureMix(100);
        // Indexes 100 and 101 are the left and right of frame 50, well inside the 400 frames of
        // data even at half rate.
        EXPECT_EQ(out[100], c.left) << c.what;
        EXPECT_EQ(out[101], c.right) << c.what;
    }
}

TEST_F(Mixer, ResamplesByLinearInterpolation)
{
    // A ramp at half the output rate: every other output frame falls halfway between two samples.
    auto b = MakeBuffer({11025, 1, 16}, Pcm16({0, 1000, 2000, 3000, 4000}));
    ASSERT_TRUE(b->Play(false));
    const auto out = AudioCaptureMix(8);
    // Output frame i reads the source at i / 2: frame 3 falls at 1.5, halfway between 1000 and
    // 2000, and gives 1500.
    const int expected[8] = {0, 500, 1000, 1500, 2000, 2500, 3000, 3500};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(out[2 * i], expected[i]) << i;
    // The one-shot ran out after 10 output frames and then stopped.
    AudioCaptureMix(4);
    EXPECT_EQ(b->GetStatus(), 0u);
}

TEST_F(Mixer, OneShotStopsAtItsEndAndLoopWraps)
{
    auto once = MakeBuffer({22050, 1, 16}, Pcm16({100, 100, 100, 100}));
    auto loop = MakeBuffer({22050, 1, 16}, Pcm16({7, 7, 7, 7}));
    ASSERT_TRUE(once->Play(false));
    ASSERT_TRUE(loop->Play(true));
    EXPECT_EQ(once->GetStatus(), kAudioStatusPlaying);
    EXPECT_EQ(loop->GetStatus(), kAudioStatusPlaying | kAudioStatusLooping);
    const auto out = AudioCaptureMix(10);
    // Both buffers hold four frames. Frame 3 is the last with both voices, 100 + 7, and from frame
    // 4 on the loop is heard alone.
    EXPECT_EQ(out[2 * 3], 107);
    EXPECT_EQ(out[2 * 4], 7);
    EXPECT_EQ(out[2 * 9], 7);
    EXPECT_EQ(once->GetStatus(), 0u);
    EXPECT_EQ(loop->GetStatus(), kAudioStatusPlaying | kAudioStatusLooping);
    // Stop keeps the position; Play continues from it.
    loop->Stop();
    // The position is in bytes: ten frames played in a loop of four leave it at frame 2, and each
    // frame takes 2 bytes.
    EXPECT_EQ(loop->GetCurrentPosition(), 2u * 2u);
}

TEST_F(Mixer, VolumeIsInHundredthsOfADecibel)
{
    EXPECT_FLOAT_EQ(VolumeToGain(0), 1.0f);
    // The gain is 10 to the power of volume / 2000, so -600 gives about 0.501 and -2000 gives 0.1.
    // The lowest volume is exact silence, not a very small gain.
    EXPECT_NEAR(VolumeToGain(-600), 0.501f, 0.001f);
    EXPECT_NEAR(VolumeToGain(-2000), 0.1f, 0.0001f);
    EXPECT_EQ(VolumeToGain(kVolumeMin), 0.0f);
    auto b = MakeBuffer({22050, 1, 16}, Pcm16({10000, 10000, 10000, 10000}));
    b->SetVolume(-2000);
    EXPECT_EQ(b->GetVolume(), -2000);
    b->SetVolume(500); // above full volume is full volume
    EXPECT_EQ(b->GetVolume(), 0);
    b->SetVolume(-2000);
    b->Play(false);
    EXPECT_NEAR(AudioCaptureMix(2)[0], 1000, 1);
}

TEST(Audio3D, DistanceGainAndPan)
{
    ListenerParams listener;
    listener.rollOffFactor = 5.0f;
    struct Case {
        float x, z;
        float left, right;
    } cases[] = {
        {0, 0, 1.0f, 1.0f},               // at the listener
        {0, 100, 1.0f, 1.0f},             // inside the minimum distance, straight ahead
        {0, 200, 1.0f / 6.0f, 1.0f / 6.0f},   // min / (min + 5 * (d - min)) at twice the minimum
        {0, 5000, 1.0f / 11.0f, 1.0f / 11.0f}, // held at the maximum distance (300)
        {100, 0, 0.0f, 1.0f},             // hard right
        {-100, 0, 1.0f, 0.0f},            // hard left
    };
    for (const auto& c : cases) {
        Sound3DParams p;
        p.x = c.x;
        p.z = c.z;
        // With the minimum at 100, the hard left and right cases still have full distance gain and
        // show the pan alone. The farthest case is held at 300, which gives 100 / (100 + 5 * 200)
        // = 1/11.
        p.minDistance = 100;
        p.maxDistance = 300;
        p.mode = Sound3DMode::HeadRelative;
        const StereoGain g = Compute3DGain(p, listener);
        EXPECT_NEAR(g.left, c.left, 1e-4) << c.x << "," << c.z;
        EXPECT_NEAR(g.right, c.right, 1e-4) << c.x << "," << c.z;
    }
    // Normal mode measures from the listener's position; head-relative ignores it.
    listener.x = 100;
    Sound3DParams p;
    p.x = 100;
    p.minDistance = 10;
    p.mode = Sound3DMode::Normal;
    EXPECT_NEAR(Compute3DGain(p, listener).left, 1.0f, 1e-4);
    // The same x of 100 now means 100 to the right of the head, so the left side falls silent,
    // though source and listener share one position.
    p.mode = Sound3DMode::HeadRelative;
    EXPECT_NEAR(Compute3DGain(p, listener).left, 0.0f, 1e-4);
}

TEST_F(Mixer, DuplicatesShareTheirSampleData)
{
    auto a = MakeBuffer({22050, 1, 16}, Pcm16({1, 1, 1, 1}), true);
    auto b = a->Duplicate();
    ASSERT_TRUE(b);
    EXPECT_EQ(a->DataIdentity(), b->DataIdentity());
    EXPECT_TRUE(b->Has3D());
    // A write through the original is heard in the duplicate.
    a->Write(0, Pcm16({900, 900, 900, 900}));
    b->Play(false);
    EXPECT_EQ(AudioCaptureMix(1)[0], 900);
    // The data outlives the buffer it was made for.
    a.reset();
    // The earlier mix moved the duplicate on by one frame, so it is set back to the start before
    // it plays again.
    b->SetCurrentPosition(0);
    b->Play(false);
    EXPECT_EQ(AudioCaptureMix(1)[0], 900);
}

TEST_F(Mixer, MixesManyVoicesAndClips)
{
    std::vector<std::unique_ptr<AudioBuffer>> voices;
    for (int i = 0; i < 20; ++i) {
        voices.push_back(MakeBuffer({22050, 1, 16}, Pcm16({1000, 1000, 1000, 1000})));
        voices.back()->Play(true);
    }
    EXPECT_EQ(AudioPlayingVoiceCount(), 20);
    // Twenty voices of 1000 add up to 20000, which still fits in 16 bits.
    EXPECT_EQ(AudioCaptureMix(1)[0], 20000);
    for (int i = 0; i < 20; ++i)
        voices[i]->Write(0, Pcm16({30000, 30000, 30000, 30000}));
    // The new data is heard while the voices loop. Their sum of 600000 is held at the 16-bit
    // maximum and does not wrap round.
    EXPECT_EQ(AudioCaptureMix(1)[0], 32767);
}

TEST_F(Mixer, RefusesWhatItCannotPlay)
{
    struct Case {
        PcmFormat format;
        std::uint32_t bytes;
    } cases[] = {
        {{22050, 3, 16}, 600}, {{22050, 1, 12}, 600}, {{22050, 0, 16}, 600},
        {{50, 1, 16}, 600},    {{22050, 1, 16}, 1},   {{22050, 2, 16}, 3},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(AudioBuffer::Create(c.format, c.bytes, false));
    auto b = MakeBuffer({22050, 1, 16}, Pcm16({1, 2}));
    // The buffer holds 4 bytes. Writing 4 more from offset 2 would end at 6, and position 5 is
    // past the end; the 3D call fails because the buffer was made without 3D.
    EXPECT_FALSE(b->Write(2, Pcm16({1, 2})));
    EXPECT_FALSE(b->Set3DParams(Sound3DParams{}));
    EXPECT_FALSE(b->SetCurrentPosition(5));
}

TEST_F(Mixer, QueuedStreamPlaysInOrderWaitsAndEnds)
{
    auto queue = std::make_shared<PcmQueue>(PcmFormat{22050, 1, 16});
    auto stream = AudioStream::Open(queue);
    ASSERT_TRUE(stream);
    const std::int16_t first[3] = {10, 20, 30};
    queue->Push(first);
    stream->Play();
    auto out = AudioCaptureMix(3);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[2], 20);
    EXPECT_EQ(out[4], 30);
    // Nothing queued: silence, and the stream waits.
    out = AudioCaptureMix(4);
    EXPECT_EQ(out[6], 0);
    EXPECT_TRUE(stream->IsPlaying());
    // Finish turns an empty queue from a reason to wait into the end of the stream, which is
    // looked for after one more mix.
    queue->Finish();
    AudioCaptureMix(4);
    EXPECT_FALSE(stream->IsPlaying());
    EXPECT_TRUE(stream->Ended());
}

TEST(AudioDevice, BackendsOpenAndCloseInPairs)
{
    SetAudioBackend(AudioBackend::Unavailable);
    EXPECT_FALSE(AudioOpen());
    EXPECT_FALSE(AudioIsOpen());
    EXPECT_FALSE(AudioBuffer::Create({22050, 1, 16}, 100, false));
    // The SDL device, with the dummy driver of the headless runs.
    SetAudioBackend(AudioBackend::Device);
    if (AudioOpen()) {
        // Opens are counted: after two opens, one close leaves the device open and the second
        // shuts it. If no device can be opened, the block is skipped and the last check still
        // holds.
        EXPECT_TRUE(AudioOpen());
        AudioClose();
        EXPECT_TRUE(AudioIsOpen());
        EXPECT_TRUE(AudioCaptureMix(10).empty());
        AudioClose();
    }
    EXPECT_FALSE(AudioIsOpen());
}

TEST_F(Mixer, MusicSoundPausesAndContinuesWhereItStopped)
{
    testsupport::TempDir dir;
    // One second of stereo sound; i / 2 gives both samples of a frame the same value.
    std::vector<std::int16_t> pcm(22050 * 2);
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<std::int16_t>(8000 * std::sin(static_cast<double>(i / 2) * 0.05));
    std::vector<std::uint8_t> ogg;
    ASSERT_TRUE(EncodeOggVorbis(pcm, 2, 22050, 0.3f, ogg));
    const std::string path = dir / "tone.ogg";
    testsupport::WriteText(path, std::string(ogg.begin(), ogg.end()));

    auto device = OpenMusicDevice();
    ASSERT_TRUE(device);
    // Uninterrupted reference.
    auto reference = OpenMusicSound(device, OpenMusicSource(path), true);
    ASSERT_TRUE(reference);
    reference->Play();
    // Vorbis is lossy, so the comparison is with decoded output and not with the samples that were
    // encoded. The 6000 frames match the 2500 and 3500 pulled around the pause below.
    const auto whole = AudioCaptureMix(6000);
    // The reference is dropped before the second sound starts, so that it is not mixed into it.
    reference.reset();

    auto sound = OpenMusicSound(device, OpenMusicSource(path), true);
    sound->Play();
    const auto before = AudioCaptureMix(2500);
    sound->Stop();
    EXPECT_FALSE(sound->IsPlaying());
    const auto paused = AudioCaptureMix(1000);
    EXPECT_TRUE(std::all_of(paused.begin(), paused.end(), [](std::int16_t s) { return s == 0; }));
    sound->Play();
    const auto after = AudioCaptureMix(3500);
    ASSERT_EQ(before.size() + after.size(), whole.size());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), whole.begin()));
    // The music must go on at frame 2500, as if the 1000 silent frames had not been pulled.
    EXPECT_TRUE(std::equal(after.begin(), after.end(), whole.begin() + static_cast<std::ptrdiff_t>(before.size())));
    // The piece ends by itself.
    AudioCaptureMix(22050);
    EXPECT_FALSE(sound->IsPlaying());
}

TEST_F(Mixer, MusicSourceRefusesWhatIsNotOggVorbis)
{
    testsupport::TempDir dir;
    // The text begins with the OggS mark of a real Ogg page, so a check of the first four bytes
    // would not be enough to refuse it.
    testsupport::WriteText(dir / "bad.ogg", "OggS but not really a stream");
    EXPECT_FALSE(OpenMusicSource(dir / "bad.ogg"));
    EXPECT_FALSE(OpenMusicSource(dir / "missing.ogg"));
    // A null source, which is what a failed open gives, is refused here as well.
    EXPECT_FALSE(OpenMusicSound(OpenMusicDevice(), nullptr, true));
}

} // namespace audio_test
