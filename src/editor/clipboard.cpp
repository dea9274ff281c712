#include "editor/clipboard.h"

#include <algorithm>
#include <cstdint>

#include "core/error_log.h"
#include "core/memory_stream.h"
#include "editor/editor_shell.h"
#include "platform/paths.h"
#include "scene/craters.h"
#include "scene/minimap.h"
#include "world/map/map_grid.h"
#include "world/map/terrain.h"
#include "world/movement/passability.h"

namespace {

// A rectangle of the clipboard can be no wider or taller than the largest map.
constexpr std::int64_t kMaxSpan = MAP_MAX_WIDTH;

bool CellOnMap(std::int64_t x, std::int64_t y)
{
    return x >= 0 && y >= 0 && x < g_MapWidth && y < g_MapHeight;
}

void WriteCell(TOfStreamMemory& out, std::uint32_t i)
{
    out.WriteU8(g_pHeightMap[i]);
    const TMapCell& c = g_pCellInfo[i];
    out.WriteU16(c.base);
    out.WriteU8(c.shade);
    out.WriteU8(c.reserved);
    for (std::uint16_t o : c.overlay)
        out.WriteU16(o);
    out.WriteU16(g_pObjectMap[i]);
}

struct TClipCell {
    std::uint8_t height = 0;
    TMapCell cell{};
    std::uint16_t object = 0;
};

bool ReadCell(TIfStreamMemory& in, TClipCell& c)
{
    bool ok = in.ReadU8(c.height) && in.ReadU16(c.cell.base) && in.ReadU8(c.cell.shade) && in.ReadU8(c.cell.reserved);
    for (std::uint16_t& o : c.cell.overlay)
        ok = ok && in.ReadU16(o);
    return ok && in.ReadU16(c.object);
}

// The top rows are the map's border toward the screen's top: their heights stay.
bool HeightProtected(std::int32_t x, std::int32_t y)
{
    return y <= 3 && y < g_MapHeight - 8 && x >= 3 && x <= g_MapWidth - 4;
}

bool PastedObject(std::uint16_t code)
{
    // Trees, stones and objects; a trench entry names a trench of the copied cells' list, which
    // the target does not have.
    return code >= kObjectTreeFirst && code <= kObjectAnimatedLast;
}

} // namespace

plat::Rect ClipboardPixelArea(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
{
    return {(2 * left - (top % 2 == 0 ? 1 : 0)) * 48, top * 24, (2 * right - (bottom % 2 == 0 ? 1 : 0)) * 48,
            bottom * 24};
}

bool WriteClipboard(TOfStreamMemory& out, const std::int32_t rect[4])
{
    const std::int32_t left = rect[0], top = rect[1], right = rect[2], bottom = rect[3];
    if (g_pHeightMap == nullptr || left > right || top > bottom || !CellOnMap(left, top) || !CellOnMap(right, bottom)) {
        ReportError("CopyMapRect: the rectangle is not on the map");
        return false;
    }
    out.WriteI32(left);
    out.WriteI32(top);
    out.WriteI32(right);
    out.WriteI32(bottom);
    for (std::int32_t x = left; x <= right; ++x)
        for (std::int32_t y = top; y <= bottom; ++y)
            WriteCell(out, static_cast<std::uint32_t>(y) * g_MapWidth + static_cast<std::uint32_t>(x));
    if (g_pCraters != nullptr) {
        g_pCraters->SavePictures(out, ClipboardPixelArea(left, top, right, bottom));
    } else {
        out.WriteU16(0);
    }
    return true;
}

bool PasteClipboard(TIfStreamMemory& in, const plat::Point& centre)
{
    std::int32_t r[4] = {};
    if (!in.ReadI32(r[0]) || !in.ReadI32(r[1]) || !in.ReadI32(r[2]) || !in.ReadI32(r[3])) {
        ReportError("PasteMapRect: the clipboard has no rectangle");
        return false;
    }
    const std::int64_t w = static_cast<std::int64_t>(r[2]) - r[0];
    const std::int64_t h = static_cast<std::int64_t>(r[3]) - r[1];
    // The corners are cells of the map it was copied from: none lies beyond the largest map.
    const bool cornersOnAMap = std::all_of(r, r + 4, [](std::int32_t v) { return v >= 0 && v < kMaxSpan; });
    if (!cornersOnAMap || w < 0 || h < 0 || w >= kMaxSpan || h >= kMaxSpan ||
        (w + 1) * (h + 1) * CLIPBOARD_CELL_BYTES > in.Remaining()) {
        ReportError("PasteMapRect: the clipboard is damaged (its rectangle and its cells do not agree)");
        return false;
    }
    if (g_pHeightMap == nullptr)
        return false;
    // The outline the frame draws stays on this map, which may be smaller than the copy's: the
    // rectangle keeps its size where the map allows and moves in from the far edges.
    const auto fit = [](std::int32_t& lo, std::int32_t& hi, std::int32_t size) {
        const std::int32_t last = std::max(0, size - 1);
        if (hi > last) {
            lo = std::max(0, lo - (hi - last));
            hi = last;
        }
    };
    fit(r[0], r[2], g_MapWidth);
    fit(r[1], r[3], g_MapHeight);
    std::copy(r, r + 4, g_EditorClipRect);
    std::int64_t x0 = centre.x - w / 2;
    std::int64_t y0 = centre.y - h / 2;
    // Cells keep the parity of their column and row, or the rows would slide half a cell.
    if (x0 % 2 != 0)
        ++x0;
    if (y0 % 2 != 0)
        --y0;
    for (std::int64_t x = x0; x <= x0 + w; ++x)
        for (std::int64_t y = y0; y <= y0 + h; ++y) {
            TClipCell c;
            ReadCell(in, c);
            // The last two columns stay as they are: the view's right border.
            if (y < 0 || y >= g_MapHeight || x < 0 || x >= g_MapWidth - 2)
                continue;
            const std::uint32_t i = static_cast<std::uint32_t>(y) * g_MapWidth + static_cast<std::uint32_t>(x);
            if (!HeightProtected(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)))
                g_pHeightMap[i] = c.height;
            TMapCell& cell = g_pCellInfo[i];
            cell.base = c.cell.base;
            std::copy(std::begin(c.cell.overlay), std::end(c.cell.overlay), cell.overlay);
            cell.shade = 0;
            if (PastedObject(c.object))
                g_pObjectMap[i] = c.object;
        }
    if (g_pCraters != nullptr && x0 > -kMaxSpan && y0 > -kMaxSpan) {
        const plat::Rect area = ClipboardPixelArea(static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
                                                   static_cast<std::int32_t>(x0 + w), static_cast<std::int32_t>(y0 + h));
        g_pCraters->LoadPictures(in, {area.left, area.top});
    }
    return true;
}

std::uint32_t CopyMapRect()
{
    std::int32_t* r = g_EditorClipRect;
    // The even rounding may step one past the last cell.
    r[2] = std::min<std::int32_t>(r[2], g_MapWidth - 1);
    r[3] = std::min<std::int32_t>(r[3], g_MapHeight - 1);
    r[0] = std::clamp<std::int32_t>(r[0], 0, std::max(0, r[2]));
    r[1] = std::clamp<std::int32_t>(r[1], 0, std::max(0, r[3]));
    TOfStreamMemory out;
    if (!WriteClipboard(out, r))
        return 0;
    if (!plat::WriteFileAtomic(plat::ResolvePath(EDITOR_CLIPBOARD_FILE), out.Data(),
                               static_cast<std::size_t>(out.Size()))) {
        ReportError2("CopyMapRect: cannot write ", EDITOR_CLIPBOARD_FILE);
        return 0;
    }
    return 1;
}

std::uint32_t PasteMapRect()
{
    const plat::Point c = g_EditorCursorCell;
    std::uint32_t done = 0;
    if (!plat::FileExists(plat::ResolvePath(EDITOR_CLIPBOARD_FILE))) {
        ReportError2("PasteMapRect: cannot open ", EDITOR_CLIPBOARD_FILE);
    } else {
        TIfStreamMemory in(EDITOR_CLIPBOARD_FILE);
        done = PasteClipboard(in, c) ? 1 : 0;
    }
    if (g_pHeightMap == nullptr || g_MapWidth < 4 || g_MapHeight < 4)
        return done;
    // The pasted area and its surroundings are shaded again, also after a failed paste.
    const std::int32_t w = g_EditorClipRect[2] - g_EditorClipRect[0];
    const std::int32_t h = g_EditorClipRect[3] - g_EditorClipRect[1];
    std::int32_t xs = c.x - w / 2 - 10, xe = c.x + w / 2 + 10;
    std::int32_t ys = c.y - h / 2 - 20, ye = c.y + h / 2 + 20;
    if (xs < 2)
        xs = 1;
    if (ys < 2)
        ys = 1;
    xe = std::min<std::int32_t>(xe, g_MapWidth - 2);
    ye = std::min<std::int32_t>(ye, g_MapHeight - 2);
    if (xs <= xe && ys <= ye) {
        UpdateTileShading(xs, xe, ys, ye);
        const plat::Point middle{(xs + xe) / 2, (ys + ye) / 2};
        MakePartOfBasicMap(middle, static_cast<std::uint16_t>((ye - ys) / 2 + 4));
    }
    g_bEditorRedraw = 1;
    RedrawMiniMapAround(c);
    return done;
}
