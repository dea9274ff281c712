/*
 * Turns the three object archives (trees, stones, miscellaneous) into in-memory records and
 * textures, and answers class lookups for the object codes stored in the map. LoadObjects first
 * drops what was loaded, then LoadObjectBlock fetches each kind's entry, ParseObjectBlock checks
 * and splits it, and the results land in global arrays indexed by kind. GetMapObjectClass reads
 * those arrays, so before a load and after FreeObjects it answers 0 for every code. A record can
 * also be written back to its 56-byte form.
 */
#include "world/map/map_objects.h"

#include <bit>
#include <cstring>

#include "world/map/map_grid.h"
#include "world/map/site_queries.h"

#include <mutex>

#include "core/app_state.h"
#include "core/archive.h"
#include "core/error_log.h"
#include "core/memory_stream.h"
#include "devices/d3d_device.h"
#include "devices/quads.h"
#include "platform/bytes.h"
#include "platform/texture.h"
#include "world/map/map_file.h"
#include "world/players/strateg.h"

// Under g_InputLock (see the declaration).
std::int16_t g_PlacingHouseType = -1;
std::uint16_t g_ObjCount[OBJ_KINDS] = {};
std::vector<TMapObjectRecord> g_ObjRecords[OBJ_KINDS];
std::uint8_t g_ObjTextureCount[OBJ_KINDS] = {};
// An entry is null where a texture could not be created; the slot stays so that later textures
// keep their position.
std::vector<plat::Texture*> g_ObjTextures[OBJ_KINDS];
plat::Texture* g_pPlacementTexture = nullptr;

// Decodes fixed little-endian offsets, so r must offer 56 readable bytes. Bytes 26, 27, 29 to 31,
// 54 and 55 have no field of their own and survive only in raw.
TMapObjectRecord ReadMapObjectRecord(const std::uint8_t* r)
{
    TMapObjectRecord o;
    std::memcpy(o.raw, r, MAP_OBJECT_RECORD_SIZE);
    o.classByte = r[0];
    o.shadowTexture = r[1];
    o.shadowWidth = r[2];
    o.shadowHeight = r[3];
    o.shadowU0 = plat::ReadF32LE(r + 4);
    o.shadowU1 = plat::ReadF32LE(r + 8);
    o.shadowV0 = plat::ReadF32LE(r + 12);
    o.shadowV1 = plat::ReadF32LE(r + 16);
    o.listWidth = r[20];
    o.listHeight = r[21];
    o.shadowX = plat::ReadI16LE(r + 22);
    o.shadowY = plat::ReadI16LE(r + 24);
    o.texture = r[28];
    o.u0 = plat::ReadF32LE(r + 32);
    o.u1 = plat::ReadF32LE(r + 36);
    o.v0 = plat::ReadF32LE(r + 40);
    o.v1 = plat::ReadF32LE(r + 44);
    o.width = r[48];
    o.height = r[49];
    o.xOffset = plat::ReadI16LE(r + 50);
    o.yOffset = plat::ReadI16LE(r + 52);
    return o;
}

void WriteMapObjectRecord(std::uint8_t* r, const TMapObjectRecord& o)
{
    // raw goes first and the fields over it: in the reverse order stale raw bytes would undo every
    // edited field, and without the copy the undecoded bytes would be lost.
    std::memcpy(r, o.raw, MAP_OBJECT_RECORD_SIZE);
    // Stores the float's bit pattern, not a converted number.
    auto f32 = [](std::uint8_t* p, float v) { plat::WriteU32LE(p, std::bit_cast<std::uint32_t>(v)); };
    r[0] = o.classByte;
    r[1] = o.shadowTexture;
    r[2] = o.shadowWidth;
    r[3] = o.shadowHeight;
    f32(r + 4, o.shadowU0);
    f32(r + 8, o.shadowU1);
    f32(r + 12, o.shadowV0);
    f32(r + 16, o.shadowV1);
    r[20] = o.listWidth;
    r[21] = o.listHeight;
    plat::WriteU16LE(r + 22, static_cast<std::uint16_t>(o.shadowX));
    plat::WriteU16LE(r + 24, static_cast<std::uint16_t>(o.shadowY));
    r[28] = o.texture;
    f32(r + 32, o.u0);
    f32(r + 36, o.u1);
    f32(r + 40, o.v0);
    f32(r + 44, o.v1);
    r[48] = o.width;
    r[49] = o.height;
    plat::WriteU16LE(r + 50, static_cast<std::uint16_t>(o.xOffset));
    plat::WriteU16LE(r + 52, static_cast<std::uint16_t>(o.yOffset));
}

// The entry is a 16-bit record count, the records, one byte with the texture count, then the
// pixels. With 2 records and 1 texture, recordsEnd is 2 + 2 * 56 = 114, the pixels start at 115
// and the entry needs at least 131187 bytes; extra bytes at the end are accepted. texturePixels is
// a view into entry, valid only as long as that buffer, and is left untouched on failure.
bool ParseObjectBlock(std::span<const std::uint8_t> entry, std::vector<TMapObjectRecord>& records,
                      std::uint8_t& textureCount, std::span<const std::uint8_t>& texturePixels)
{
    records.clear();
    textureCount = 0;
    if (entry.size() < 2) {
        ReportError("LoadObjectBlock: entry too short");
        return false;
    }
    const std::size_t count = plat::ReadU16LE(entry.data());
    const std::size_t recordsEnd = 2 + count * MAP_OBJECT_RECORD_SIZE;
    // The extra 1 is the texture count byte, which is read right after this check.
    if (recordsEnd + 1 > entry.size()) {
        ReportError("LoadObjectBlock: records do not fit the entry");
        return false;
    }
    textureCount = entry[recordsEnd];
    const std::size_t textureBytes = std::size_t{textureCount} * MAP_OBJECT_TEXTURE_BYTES;
    if (recordsEnd + 1 + textureBytes > entry.size()) {
        ReportError("LoadObjectBlock: textures do not fit the entry");
        textureCount = 0;
        return false;
    }
    records.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        records.push_back(ReadMapObjectRecord(entry.data() + 2 + i * MAP_OBJECT_RECORD_SIZE));
    texturePixels = entry.subspan(recordsEnd + 1, textureBytes);
    return true;
}

// Parses into locals and fills the globals only on success, so a bad entry leaves the kind as it
// was. Textures are appended, which is why FreeObjects has to run before a kind is loaded again. A
// texture that cannot be created or locked does not make the load fail.
bool LoadObjectBlock(int kind)
{
    std::uint32_t size = 0;
    std::uint8_t* entry = LoadLesEntry(LES_SLOT_OBJECTS, nullptr, static_cast<std::uint16_t>(kind), &size);
    if (!entry)
        return false;
    std::vector<TMapObjectRecord> records;
    std::uint8_t textures = 0;
    std::span<const std::uint8_t> pixels;
    const bool ok = ParseObjectBlock({entry, size}, records, textures, pixels);
    if (ok) {
        g_ObjCount[kind] = static_cast<std::uint16_t>(records.size());
        g_ObjRecords[kind] = std::move(records);
        g_ObjTextureCount[kind] = textures;
        for (int t = 0; t < textures; ++t) {
            plat::Texture* tex = CreateTexture(MAP_OBJECT_TEXTURE_SIDE, MAP_OBJECT_TEXTURE_SIDE, g_TexFormat4444);
            g_ObjTextures[kind].push_back(tex);
            plat::TextureLock lock;
            if (!tex || !tex->Lock(lock))
                continue;
            // Rows are copied one by one: the texture's pitch need not be 512 bytes.
            const std::uint8_t* src = pixels.data() + std::size_t{static_cast<unsigned>(t)} * MAP_OBJECT_TEXTURE_BYTES;
            for (int y = 0; y < MAP_OBJECT_TEXTURE_SIDE; ++y)
                std::memcpy(lock.bits + static_cast<std::ptrdiff_t>(y) * lock.pitch, src + y * MAP_OBJECT_TEXTURE_SIDE * 2,
                            MAP_OBJECT_TEXTURE_SIDE * 2);
            tex->Unlock();
        }
    }
    // Only now may the entry go: pixels points into it during the texture copies above.
    FreeLesEntry(entry);
    return ok;
}

// When a later kind fails, the kinds already loaded stay in the globals until the next
// FreeObjects.
bool LoadObjects()
{
    FreeObjects();
    if (!Load_LesHeader(LES_SLOT_OBJECTS, LES_PATH_OBJECTS)) {
        ReportError("Load_LesHeader() FAILED");
        return false;
    }
    for (int kind = 0; kind < OBJ_KINDS; ++kind) {
        if (!LoadObjectBlock(kind)) {
            ReportError("LoadObjects() FAILED");
            // Left open, the slot would refuse every later load.
            CloseLes(LES_SLOT_OBJECTS);
            return false;
        }
    }
    CloseLes(LES_SLOT_OBJECTS);
    return true;
}

// Clearing the lists and nulling the pointer after the releases makes a second call harmless.
void FreeObjects()
{
    for (int k = 0; k < OBJ_KINDS; ++k) {
        for (plat::Texture* t : g_ObjTextures[k])
            if (t)
                t->Release();
        g_ObjTextures[k].clear();
        g_ObjRecords[k].clear();
        g_ObjCount[k] = 0;
        g_ObjTextureCount[k] = 0;
    }
    if (g_pPlacementTexture) {
        g_pPlacementTexture->Release();
        g_pPlacementTexture = nullptr;
    }
}

// Finds the range holding the code and uses the offset from its first code as the record index:
// 9503 is stone record 3. The result is 0 for codes outside the three ranges and for codes past
// the loaded records, the same value a record with class byte 0 gives.
std::uint8_t GetMapObjectClass(std::uint16_t code)
{
    struct Range {
        std::uint16_t first;
        std::uint16_t last;
        int kind;
    };
    static constexpr Range kRanges[] = {{kObjectTreeFirst, kObjectTreeLast, OBJ_TREES},
                                        {kObjectStoneFirst, kObjectStoneLast, OBJ_STONES},
                                        {kObjectMiscFirst, kObjectMiscLast, OBJ_MISC}};
    for (const Range& r : kRanges) {
        if (code < r.first || code > r.last)
            continue;
        const std::size_t index = code - r.first;
        return index < g_ObjRecords[r.kind].size() ? g_ObjRecords[r.kind][index].classByte : 0;
    }
    return 0;
}
