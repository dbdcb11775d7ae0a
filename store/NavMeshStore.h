// NavMeshStore: a mesh and its default agent as bytes, and back.
//
// The bytes, all numbers little-endian, floats as their raw 32-bit patterns:
//   header (32 bytes): magic "PLOOMNAV", u32 format version (3), u32 flags (0),
//                      u64 total length, u64 FNV-1a 64 checksum of every byte but these 8
//   u32 cell count, then per cell: 9 floats (corners a, b, c) and 3 i32 links (-1: a wall)
//   the agent: u8 on a mesh, i32 cell (-1: none), 3 floats position, 3 floats velocity,
//              float speed, u8 active, u32 record count and per record 9 floats and 3 u32,
//              u8 has a path; with a path: start and end waypoints, u32 waypoint count and the
//              waypoints (each 3 floats and an i32 cell); u32 index of the next waypoint
//   u8 linked (whether linkCells ran on the mesh; 1 whenever some side is linked), then per cell
//   u8 area
//   and u16 flags
//   the off-mesh links: u32 the id the next link gets, u32 link count, then per link in the order
//   they were added: i32 id, 3 floats start, 3 floats end, float radius, u8 bidirectional,
//   u8 area, u16 flags, float cost (NaN: its length times its area's cost), then per end u32
//   cell and 3 floats of the placed point
// Version 2 files, the same without the links, load with none. Version 1 files, without the
// last two sections, load with every cell's defaults, linked when some side is.
// Reading N bytes allocates at most about 8 x N bytes plus a small constant: every count is
// checked against the bytes that remain before anything is sized by it, and the largest
// growth is a cell's (48 bytes of file; 48 read, a 256-byte NavCell and its list entry built).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class NavAgent;
class NavMeshCore;

/// Message of the std::invalid_argument for bytes that are not a pathloom mesh at all.
constexpr const char* kNotMeshData = "not pathloom mesh data";
/// Message of the std::invalid_argument for mesh data that fails any check after the header's.
constexpr const char* kDamagedMeshData = "pathloom mesh data is damaged";

/// The cells in order, their links as they stand, their areas and flags, the off-mesh links, and agent's whole state (agent must be on
/// mesh or on none, and so must its path); throws std::invalid_argument when it is not.
std::vector<std::uint8_t> meshToBytes(const NavMeshCore& mesh, const NavAgent& agent);

/// Fills the empty mesh and the new agent from bytes written by meshToBytes: cells added in
/// order (so their derived data is computed afresh), links set, agent state restored onto
/// mesh. Every check comes before mesh or agent change; a failure throws std::invalid_argument
/// with kNotMeshData (too short for a header, another magic or version) or kDamagedMeshData
/// (length, checksum, counts, cells addCell would refuse, links between cells that do not share
/// the side or from a cell to itself, cell or waypoint indices out of range, NaN or infinite
/// numbers in the agent, its records or its path, a negative speed, an agent on the mesh or a
/// waypoint far from its cell, flags out of range, off-mesh links whose ids do not rise below the
/// next one, whose numbers addOffMeshLink would refuse, or whose ends were not placed on a cell
/// that holds points within the radius, bytes left over).
void meshFromBytes(const std::uint8_t* data, std::size_t size, NavMeshCore& mesh, NavAgent& agent);
