#pragma once
// The buildings' reflections in the water: a 6 x 6 vertex mesh that carries a building's picture
// upside down onto the water in front of it, rippling with the frame counter. The map scene draws
// them after the water, with the depth test set to equality, so a reflection shows only where the
// static layer left the water's own depths.
//
// Threads: main thread only (the game load makes and frees the mesh, the map scene colours it and
// draws with it).
#include <array>
#include <cstdint>

#include "platform/raster.h"

constexpr int REFLECTION_MESH_SIZE = 6; // vertices per row and per column
constexpr int REFLECTION_MESH_VERTICES = REFLECTION_MESH_SIZE * REFLECTION_MESH_SIZE;
using TReflectionMesh = std::array<plat::RasterVertex, REFLECTION_MESH_VERTICES>;

// Made once with the ship tables of a game or editor session; freed with them.
void MakeReflectionMesh();
void FreeReflectionMesh();
// Null while no mesh exists.
const TReflectionMesh* ReflectionMesh();

// Every vertex of the mesh takes the colour as its diffuse colour; nothing when there is no mesh.
void SetReflectionMeshColour(std::uint32_t colour);

// Lays the mesh over a picture of width x height whose top-left corner is at (left, top) on
// screen, mirrored about the ground row groundY and moved by (dx, dy): the picture's bottom rows
// come first under the ground row, its top rows last. Rows stay on whole pixels and every vertex
// takes the water's depth of its row; columns sway by a ripple of the frame counter, growing with
// the distance from the ground row, and the inner texture rows waver with it. Texture coordinates
// run to 0.99999 over the picture.
void LayReflectionMesh(TReflectionMesh& mesh, float left, float top, float width, float height, float groundY,
                       float dx, float dy, std::uint32_t frame, const plat::RasterVertex& templ);

// THouse::DrawRotated draws a building's reflection on the mesh, moved by (dx, dy) from where the
// building stands, with the render states the caller set; the template gives the vertices' other
// fields. False when nothing was drawn (no mesh, no device, or the building's picture not loaded).

// The mesh's 5 x 5 squares as a triangle list of indices into the mesh.
constexpr int REFLECTION_MESH_INDICES = (REFLECTION_MESH_SIZE - 1) * (REFLECTION_MESH_SIZE - 1) * 6;
const std::array<std::uint16_t, REFLECTION_MESH_INDICES>& ReflectionMeshIndices();
