// A generated level for the crowd benchmark: a square grid of rooms with pillars, each room
// joined to its neighbours by corridors 2 wide, built from unit squares, and the corridor route
// between any two points of it. Everything is a pure function of the layout, so every run builds
// the same cells in the same order.
#pragma once

#include "math/vector3.h"
#include "mesh/NavMeshCore.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

struct BenchRoomLevel {
    int roomsPerSide = 16;
    int roomSize = 14;      ///< squares along a room's side
    int corridorLength = 4; ///< squares between two rooms

    int pitch() const { return roomSize + corridorLength; }
    int squaresPerSide() const { return roomsPerSide * pitch() - corridorLength; }
    /// The ground coordinate of the centre line of room r along either axis.
    float centreLine(int r) const { return static_cast<float>(r * pitch()) + 0.5f * roomSize; }
    /// The room whose centre line lies nearest coordinate c.
    int roomAt(float c) const {
        const int r = static_cast<int>(std::floor(c / static_cast<float>(pitch()) + 0.5f - 0.5f * roomSize / pitch()));
        return std::min(std::max(r, 0), roomsPerSide - 1);
    }

    /// True for a walkable square (i, j). Pillars of 2 x 2 squares stand 2 squares in from each
    /// corner of a room, off the bands around the centre lines that the corridors continue.
    bool walkable(int i, int j) const {
        const int p = pitch();
        const int ri = i / p, rj = j / p;
        const int li = i % p, lj = j % p;
        const bool inRoomX = li < roomSize, inRoomY = lj < roomSize;
        const int corridorLow = roomSize / 2 - 1, corridorHigh = roomSize / 2;
        if (inRoomX && inRoomY) {
            const bool pillarX = (li >= 2 && li < 4) || (li >= roomSize - 4 && li < roomSize - 2);
            const bool pillarY = (lj >= 2 && lj < 4) || (lj >= roomSize - 4 && lj < roomSize - 2);
            return !(pillarX && pillarY);
        }
        if (!inRoomX && inRoomY) return ri + 1 < roomsPerSide && lj >= corridorLow && lj <= corridorHigh;
        if (inRoomX && !inRoomY) return rj + 1 < roomsPerSide && li >= corridorLow && li <= corridorHigh;
        return false;
    }

    /// Two clockwise cells per walkable square, row by row, then linked.
    void build(NavMeshCore& mesh) const {
        const int n = squaresPerSide();
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                if (!walkable(i, j)) continue;
                const float x0 = static_cast<float>(i), y0 = static_cast<float>(j);
                mesh.addCell(vector3(x0, y0, 0), vector3(x0, y0 + 1, 0), vector3(x0 + 1, y0, 0));
                mesh.addCell(vector3(x0 + 1, y0, 0), vector3(x0, y0 + 1, 0), vector3(x0 + 1, y0 + 1, 0));
            }
        }
        mesh.linkCells();
    }

    /// A seeded point within 1.5 of one of the two centre lines of a random room: the bands no
    /// pillar reaches, so the straight way from it to its room's centre is open.
    vector3 randomPoint(std::mt19937& random) const {
        std::uniform_int_distribution<int> room(0, roomsPerSide - 1);
        std::uniform_real_distribution<float> along(0.5f, roomSize - 0.5f);
        std::uniform_real_distribution<float> across(-1.5f, 1.5f);
        const int ri = room(random), rj = room(random);
        const float a = static_cast<float>(ri * pitch()) + along(random);
        const float b = centreLine(rj) + across(random);
        if (random() % 2 == 0) return vector3(a, b, 0);
        return vector3(centreLine(ri) + across(random), static_cast<float>(rj * pitch()) + along(random), 0);
    }

    /// The corridor route: to the centre of the room nearest `from`, along its row of rooms to
    /// the target's column, along that column to the target's room and on to the target. Open
    /// from any point of the centre bands; not the shortest way, which the query layer plans.
    void route(const vector3& from, const vector3& to, std::vector<vector3>& corners) const {
        corners.clear();
        corners.push_back(from);
        const vector3 startCentre(centreLine(roomAt(from.x)), centreLine(roomAt(from.y)), 0);
        const vector3 turn(centreLine(roomAt(to.x)), startCentre.y, 0);
        const vector3 endCentre(turn.x, centreLine(roomAt(to.y)), 0);
        for (const vector3& c : {startCentre, turn, endCentre}) {
            if (!(c == corners.back())) corners.push_back(c);
        }
        corners.push_back(to);
    }
};
