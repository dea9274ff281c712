// Reading every entry of an archive (open the slot, find each entry by name, read and inflate it)
// against bare zlib inflating the same bodies from memory.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_folder.h"
#include "archives.h"
#include "core/archive.h"
#include "platform/bytes.h"
#include "sample_data.h"

namespace {

// The count of pictures drawn, of table entries read back and of bodies the bare zlib loop
// inflates.
constexpr int kEntries = 500;

// 500 sprite-like pictures (16-bit pixels, shaded shapes on a key colour), 24 to 80 pixels high.
struct BenchArchive {
    std::string folder;
    std::string path;
    std::vector<std::string> names;
    std::vector<std::vector<std::uint8_t>> bodies; // the packed bodies as stored
    // Unpacked sizes, index for index with bodies: both are filled from the same table entry.
    std::vector<std::uint32_t> rawSizes;
    std::size_t rawTotal = 0;

    // Draws the pictures, builds one archive of them on disk, then reads the archive's own table
    // back to cut out the packed bodies, so both kinds of benchmark inflate the same bytes.
    BenchArchive()
    {
        folder = BenchFolder("korvela-bench-archive");
        std::error_code made;
        // Without a folder the path stays empty and the archive does not open.
        if (folder.empty() || !std::filesystem::create_directories(folder, made))
            return;
        std::vector<sampledata::LesSource> sources;
        for (int i = 0; i < kEntries; ++i) {
            // The width steps through 64, 80, 96, 112 and 128; 7 and 57 share no factor, so the
            // height takes each value from 24 to 80 once in 57 pictures. Picture 3 is 112 by 24 +
            // 21 = 45, which makes 10080 bytes.
            const int w = 64 + (i % 5) * 16;
            const int h = 24 + (i * 7) % 57;
            std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w * h * 2));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const int dx = x - w / 2;
                    const int dy = y - h / 2;
                    // An ellipse as wide and high as the picture, multiplied out to stay in
                    // integers. The largest product, 128 * 128 * 80 * 80 = 104857600, fits an int;
                    // much larger pictures would overflow it.
                    const bool inside = dx * dx * h * h + dy * dy * w * w < w * w * h * h / 4;
                    // Five bits of red, six of green, five of blue. Red moves with x + i, so
                    // pictures of one size still differ.
                    const std::uint16_t c = inside ? static_cast<std::uint16_t>(((x + i) & 31) << 11 | ((y * 2) & 63) << 5 | ((x ^ y) & 31))
                                                   : 0xF81F;
                    plat::WriteU16LE(pixels.data() + 2 * (y * w + x), c);
                }
            names.push_back("frame_" + std::to_string(i) + ".bmp");
            // Counted before pixels is moved from on the next line.
            rawTotal += pixels.size();
            sources.push_back({names.back(), static_cast<std::uint16_t>(i), std::move(pixels)});
        }
        const std::vector<std::uint8_t> image = sampledata::BuildLesArchive(sources);
        sampledata::WriteFileBytes(folder, "bench.les", image.data(), image.size());
        path = folder + "/bench.les";
        for (int i = 0; i < kEntries; ++i) {
            // An entry holds the packed size at byte 36, the raw size at 40 and the body's offset
            // at 44, counted from the start of the image.
            const std::uint8_t* d = image.data() + LES_HEADER_SIZE + i * LES_ENTRY_SIZE;
            const std::uint32_t packed = plat::ReadU32LE(d + 36);
            const std::uint32_t offset = plat::ReadU32LE(d + 44);
            rawSizes.push_back(plat::ReadU32LE(d + 40));
            bodies.emplace_back(image.begin() + offset, image.begin() + offset + packed);
        }
    }
    ~BenchArchive()
    {
        std::error_code ec;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ec);
    }
    BenchArchive(const BenchArchive&) = delete;
    BenchArchive& operator=(const BenchArchive&) = delete;
};

void BM_ArchiveReadEveryEntry(benchmark::State& state)
{
    // Each benchmark makes its own archive and folder and removes them: nothing stays for the next.
    BenchArchive a;
    ini_unpack();
    for (auto _ : state) {
        // Opened and closed in each pass, so the figure includes the cost of opening the slot.
        if (!Load_LesHeader(LES_SLOT_ANIMATION, a.path.c_str())) {
            state.SkipWithError("archive did not open");
            break;
        }
        for (const std::string& name : a.names) {
            std::uint32_t size = 0;
            std::uint8_t* data = LoadLesEntry(LES_SLOT_ANIMATION, name.c_str(), 0, &size);
            benchmark::DoNotOptimize(data);
            FreeLesEntry(data);
        }
        CloseLes(LES_SLOT_ANIMATION);
    }
    // Unpacked bytes, not packed ones, as in the bare zlib benchmark, so the two rates compare
    // directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(a.rawTotal));
}
BENCHMARK(BM_ArchiveReadEveryEntry)->Unit(benchmark::kMillisecond);

void BM_BareZlibUncompressSameBodies(benchmark::State& state)
{
    BenchArchive a;
    for (auto _ : state) {
        for (int i = 0; i < kEntries; ++i) {
            auto* out = new std::uint8_t[a.rawSizes[i]];
            // uncompress takes the buffer's room in size and overwrites it with the bytes written,
            // so it is set again for each body.
            uLongf size = a.rawSizes[i];
            uncompress(out, &size, a.bodies[i].data(), static_cast<uLong>(a.bodies[i].size()));
            benchmark::DoNotOptimize(out);
            delete[] out;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(a.rawTotal));
}
BENCHMARK(BM_BareZlibUncompressSameBodies)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

void BM_ArchiveOpenAndClose(benchmark::State& state)
{
    BenchArchive a;
    ini_unpack();
    for (auto _ : state) {
        Load_LesHeader(LES_SLOT_ANIMATION, a.path.c_str());
        CloseLes(LES_SLOT_ANIMATION);
    }
}
BENCHMARK(BM_ArchiveOpenAndClose)->Unit(benchmark::kMicrosecond);

void BM_ArchiveReadEveryEntryOpenSlot(benchmark::State& state)
{
    BenchArchive a;
    ini_unpack();
    // Opened once, ahead of the timed loop: the gap to BM_ArchiveReadEveryEntry is the open and
    // close.
    Load_LesHeader(LES_SLOT_ANIMATION, a.path.c_str());
    for (auto _ : state) {
        for (const std::string& name : a.names) {
            std::uint32_t size = 0;
            std::uint8_t* data = LoadLesEntry(LES_SLOT_ANIMATION, name.c_str(), 0, &size);
            benchmark::DoNotOptimize(data);
            FreeLesEntry(data);
        }
    }
    // Closed before the archive object goes out of scope and removes the folder the file lies in.
    CloseLes(LES_SLOT_ANIMATION);
}
BENCHMARK(BM_ArchiveReadEveryEntryOpenSlot)->Unit(benchmark::kMillisecond);

} // namespace
