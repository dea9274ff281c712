// Decoding a film: pictures per second at the film's size and scaled into the screen modes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_folder.h"
#include "films.h"
#include "platform/video.h"

namespace {

// The film is written once and removed when the process ends.
struct BenchFilm {
    BenchFilm() : path(BenchFolder("korvela-bench-film"))
    {
        if (path.empty())
            return;
        path += ".ogm";
        if (!sampledata::WriteFilm(path, sampledata::Film::Intro))
            std::fprintf(stderr, "cannot write the benchmark film\n");
    }
    ~BenchFilm()
    {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
    std::string path;
};

const std::string& FilmPath()
{
    static const BenchFilm film;
    return film.path;
}

// Arguments: output width and height (0 keeps the film's size).
void BM_DecodeFilm(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    // The film is written before the first timing: inside the loop its writing made the first
    // repetition some 25 times as long as the others and held every repetition to one decode.
    const std::string& path = FilmPath();
    std::int64_t pictures = 0;
    for (auto _ : state) {
        plat::VideoDecoder decoder;
        if (!decoder.Open(path)) {
            state.SkipWithError("no film");
            return;
        }
        if (width > 0)
            decoder.SetOutput(width, height, plat::PixelFormat::RGB565);
        plat::PixelBuffer picture;
        std::vector<std::int16_t> sound;
        std::int64_t timeMs = 0;
        while (decoder.DecodeNext(picture, timeMs) == 1) {
            decoder.TakeAudio(sound);
            sound.clear();
            ++pictures;
        }
        benchmark::DoNotOptimize(picture.Bits());
    }
    state.counters["pictures/s"] = benchmark::Counter(static_cast<double>(pictures), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeFilm)->Args({0, 0})->Args({800, 600})->Args({1280, 960})->Unit(benchmark::kMillisecond);

} // namespace
