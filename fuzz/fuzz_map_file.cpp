// Feeds map files of both forms to the parser and, through a file in a scratch game folder, to the
// whole map-file load. Every head the parser accepts in the compressed form is written again by the
// map writer and must parse into the same head.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "archives.h"
#include "core/memory_stream.h"
#include "editor/map_writer.h"
#include "maps.h"
#include "platform/bytes.h"
#include "sample_data.h"
#include "scratch_root.h"
#include "world/map/map_file.h"
#include "world/map/map_grid.h"

namespace {

// Random bytes are seldom a map, so most inputs start from the small sample map, overwrite a few
// of its bytes with input bytes and cut it at an input-chosen length.
std::vector<std::uint8_t> MakeImage(const std::uint8_t* data, std::size_t size)
{
    // Eight bytes are the least that hold the mode byte, the two cut bytes and one whole five-byte
    // patch.
    if (size < 8 || (data[0] & 3) == 0)
        return {data, data + size};
    // Built on the first call that needs them and kept for later runs; the copy below leaves them
    // unpatched.
    static const std::vector<std::uint8_t> images[2] = {[] {
        const sampledata::SampleMap sample = sampledata::MakeTestMap();
        return sampledata::BuildMapImage(sample.data, sample.tail, false);
    }(), [] {
        const sampledata::SampleMap sample = sampledata::MakeTestMap();
        return sampledata::BuildMapImage(sample.data, sample.tail, true);
    }()};
    std::vector<std::uint8_t> image = images[(data[0] & 4) != 0 ? 1 : 0];
    // Bytes 1 and 2 say how much to drop from the end: 05 10 reads as 0x1005, and modulo 4096 that
    // drops 5 bytes.
    const std::size_t cut = image.size() - plat::ReadU16LE(data + 1) % 4096;
    // At least four bytes stay, so the modulo below never divides by zero.
    image.resize(std::max<std::size_t>(cut, 4));
    // Each patch is a four-byte offset and the byte to put there; 13 input bytes give two patches,
    // at 3 and 8, and leftover bytes are ignored.
    for (std::size_t pos = 3; pos + 4 < size; pos += 5) {
        const std::uint32_t at = plat::ReadU32LE(data + pos) % image.size();
        image[at] = data[pos + 4];
    }
    // Packing comes after the cut and the patches, so the damage sits in the content and the
    // packed wrapper around it stays whole.
    if ((data[0] & 4) == 0)
        return sampledata::BuildCompressedFile(image);
    return image;
}

// Compares bytes instead of using ==, so a floating-point NaN taken from the input equals its own
// copy, while 0.0 and -0.0 differ.
template <typename T>
bool SameBits(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Goes field by field, so any padding in the records can't cause a false mismatch.
bool SameHouse(const TMapHouseRecord& a, const TMapHouseRecord& b)
{
    return a.x == b.x && a.y == b.y && a.type == b.type && a.state == b.state && SameBits(a.strength, b.strength) &&
           a.destroyed == b.destroyed && a.byte28 == b.byte28 && a.portSide == b.portSide;
}

bool SameUnit(const TMapUnitRecord& a, const TMapUnitRecord& b)
{
    return SameBits(a.x, b.x) && SameBits(a.y, b.y) && a.type == b.type && a.orient == b.orient;
}

bool SameCell(const TMapFileCell& a, const TMapFileCell& b)
{
    return a.height == b.height && a.base == b.base && a.shade == b.shade && a.reserved == b.reserved &&
           std::memcmp(a.overlay, b.overlay, sizeof a.overlay) == 0 && a.object == b.object;
}

bool SamePlayer(const TMapPlayerRecord& a, const TMapPlayerRecord& b)
{
    return std::memcmp(a.name, b.name, sizeof a.name) == 0 && a.nation == b.nation && a.byte41 == b.byte41 &&
           a.byte42 == b.byte42 && a.byte43 == b.byte43;
}

// The size check comes first because the loop indexes both lists by the length of a.
template <typename T, typename Same>
bool SameList(const std::vector<T>& a, const std::vector<T>& b, Same same)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!same(a[i], b[i]))
            return false;
    return true;
}

// Writes the parsed map to memory, parses that and aborts on any difference. The map must come
// from the compressed form, since the second parse is told to expect it.
void CheckRewrite(const TMapFileData& map)
{
    TOfStreamMemory out;
    TMapFileTail none;
    none.blocks = 0;
    if (!WriteMapImage(out, map, none))
        std::abort();
    TIfStreamMemory in(out.Data(), out.Size());
    TMapFileData again;
    if (!ParseMapHead(in, true, again) || again.width != map.width || again.height != map.height ||
        !SameList(again.cells, map.cells, SameCell) || !SameList(again.players, map.players, SamePlayer))
        std::abort();
    // House and unit order within a slot counts too: a writer that reordered them would abort
    // here.
    for (int s = 0; s < MAP_PLAYER_SLOTS; ++s)
        if (!SameList(again.houses[s], map.houses[s], SameHouse) || !SameList(again.units[s], map.units[s], SameUnit))
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> file = MakeImage(data, size);
    bool compressed = false;
    const std::vector<std::uint8_t> content = UnpackMapFile(file, "fuzz", &compressed);
    // Empty content skips only the direct parse; the file still goes through the load below.
    if (!content.empty()) {
        TIfStreamMemory in(content.data(), static_cast<std::int32_t>(content.size()));
        TMapFileData map;
        // Both forms are parsed, but only a compressed one is rewritten.
        if (ParseMapHead(in, compressed, map) && compressed)
            CheckRewrite(map);
    }
    // Written even when the parser refused it, so the full load meets bad files too.
    if (!sampledata::WriteFileBytes(ScratchGameRoot("map"), "Maps/f.dat", file.data(), file.size()))
        return 0;
    LoadMapFile("f.dat", nullptr);
    GetMapPlayerCount("f.dat");
    // Runs whether or not the load succeeded, as the next input is handled in the same process.
    DestroyMap();
    return 0;
}
