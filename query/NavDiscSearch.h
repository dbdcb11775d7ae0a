// NavDiscSearch: the exactly shortest path of a disc's centre among the walls, where the disc has
// room (NavClearance). Such a path is made of straight segments tangent to circles of radius r
// about the wall corners it bends round and of arcs of those circles; the search is A* over the
// tangent segments, built as it goes: a state is a circle (a corner with the way round it) reached
// along one tangent from the state before. A segment and the arc leading to it are tested for room
// only when their state is taken from the open list, so that most candidates are never tested.
#pragma once

#include "query/NavClearance.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

/// The disc a walk is for: its radius, the most a chord of an arc may cut inside the arc, and how
/// far an end may move to find room.
struct NavDisc {
    double radius;
    double chordError;
    double maxSnap;
};

class NavDiscSearch {
public:
    /// The point of `piece` nearest q (within maxSnap of it) where a disc of radius r has room;
    /// onPiece(p) says whether the cell under p lies on the piece. False when there is none.
    /// Ties go to the candidate found first (walls in ascending order).
    bool nearestRoom(const NavClearance& clearance, const NavPoint2& q, double r, double maxSnap, std::int32_t piece,
                     const std::function<bool(const NavPoint2&)>& onPiece, NavPoint2& placed);

    /// The shortest path of the centre of a disc of radius r > 0 from start to goal (both points
    /// with room, on `piece`): points gets start, the tangent points and the points of each arc,
    /// spaced so that no chord comes more than chordError inside its arc, and goal. False when
    /// the goal cannot be reached: points then leads to the reached tangent point nearest the goal.
    /// startCell is the cell under the start (-1 when not known: every corner is then taken as
    /// seen from it).
    bool findShortest(const NavClearance& clearance, std::int32_t piece, const NavPoint2& start,
                      std::int32_t startCell, const NavPoint2& goal, double r, double chordError,
                      std::vector<NavPoint2>& points);

    /// States taken from the open list by the last search.
    std::size_t lastExpansions() const { return expansions; }

    /// Heap bytes of the search's state: its states, open list, sight marks and kept tangents
    /// (the hash sets' nodes estimated at 32 bytes an entry).
    std::size_t stateBytes() const {
        return states.capacity() * sizeof(State) + open.capacity() * sizeof(OpenEntry) +
               (closed.size() + blockedSegments.size()) * 32 + startMark.capacity() * sizeof(std::uint32_t) +
               startSeen.capacity() * sizeof(std::int32_t) + windows.capacity() * sizeof(NavClearance::SightWindow) +
               candidates.capacity() * sizeof(Candidate) + candidateRanges.capacity() * sizeof(CandidateRange) +
               firstAngles.capacity() * sizeof(double);
    }

    /// With plain set, every search works each tangent, angle and test out afresh, as the
    /// straightforward search does (the segments and arcs against every wall of the piece); otherwise it reuses what it worked out before (the tangents
    /// between corners and whether they have room, kept per radius; the angles of each state).
    /// The answers are the same bit for bit either way: the reused numbers are the ones the same
    /// arithmetic gives.
    void setPlain(bool on) { plain = on; }
    /// Drops the tangents kept: called when the walls read change (they are kept for one walls'
    /// data and one radius at a time).
    void forgetTangents() {
        candidates.clear();
        candidateRanges.clear();
        cachedClearance = nullptr;
    }

private:
    /// A circle reached along a tangent, or the goal (corner -1, side 0) reached along a segment.
    struct State {
        NavPoint2 at;       // where the tangent segment ends (on the circle, or the goal)
        NavPoint2 leave;    // where it starts: on the parent's circle, or the start
        double g;
        std::int32_t parent;  // -1: the segment leaves the start
        std::int32_t corner;
        std::int8_t side;     // +1: the corner on the left of the way (round it counter-clockwise)
        bool exact;           // g includes the arc at the parent's corner
        std::int32_t via = -1;  // the kept tangent this state was reached along, -1 for none
        // Worked out on first need and kept (NaN until then): the angle of `at` on the state's
        // circle, and the arc at the parent's corner up to `leave`.
        double arrival = std::numeric_limits<double>::quiet_NaN();
        double arcSweep = std::numeric_limits<double>::quiet_NaN();
        double arcLow = 0.0;
        bool arcValid = false;
    };
    /// A tangent from one corner's circle to another's, as expand considers it: where it leaves
    /// and arrives, its length, its contact direction on the circle it leaves, and whether its
    /// segment has room (-1 not known yet, 0 no, 1 yes).
    struct Candidate {
        NavPoint2 leave;
        NavPoint2 at;
        NavPoint2 contact;
        double length;
        std::int32_t corner;
        std::int8_t side;
        std::int8_t room;
    };
    struct CandidateRange {
        std::int32_t first = -1;  // -1: not worked out yet
        std::int32_t count = 0;
    };
    struct OpenEntry {
        double f;
        std::int32_t state;
    };

    /// The number of the node a state reaches: its corner and side, or the goal.
    std::int32_t nodeOf(const State& s) const;
    /// Counter-clockwise angle of the contact point p on corner c's circle from the corner's
    /// first normal.
    double angleOnCorner(std::int32_t c, const NavPoint2& p) const;
    /// True when the arc at state's corner from where it arrived to `leave` runs the state's way
    /// round within the corner's arc; sweep gets its angle.
    bool arcTo(const State& s, const NavPoint2& leave, double& sweep, double& lowAngle) const;
    /// arcTo with the angles of both ends given.
    bool arcBetween(const State& s, double in, double out, double& sweep, double& lowAngle) const;
    /// The angle of state index's `at` on its circle (angleOnCorner), kept once worked out.
    double arrivalAngle(std::int32_t index);
    /// arcTo(parent of index, its leave), kept in the state once worked out.
    bool arcAtParent(std::int32_t index, double& sweep, double& lowAngle);
    /// The angle of corner c's first normal, kept once worked out.
    double firstAngle(std::int32_t c);
    /// arcClear at the search's radius and piece (the plain test in plain searches).
    bool arcHasRoom(std::int32_t c, double from, double sweep) const;
    /// Whether the segment by which s arrived keeps r from the walls (kept per tangent).
    bool segmentHasRoom(const State& s);
    /// The tangents from node's circle toward the corners in `seen`, in the order expand
    /// considers them, with the tests that depend on the radius alone already passed.
    const CandidateRange& candidatesOf(std::int32_t corner, int side, const std::vector<std::int32_t>& seen);
    void push(const State& s);
    void expand(std::int32_t index);

    const NavClearance* clear = nullptr;
    std::int32_t pieceNumber = 0;
    double radius = 0.0;
    NavPoint2 goalPoint{0.0, 0.0};
    std::vector<State> states;
    std::vector<OpenEntry> open;
    std::unordered_set<std::uint64_t> closed;           // (node before, node) pairs taken
    std::unordered_set<std::uint64_t> blockedSegments;  // the same pairs found without room
    std::unordered_map<std::int32_t, std::vector<std::int32_t>> settled;  // taken states per node
    std::vector<std::int32_t> nearby;
    // The corners seen from the start, by stamp; "all" when the sight walk could not tell.
    std::vector<std::uint32_t> startMark;
    std::vector<std::int32_t> startSeen;
    std::vector<NavClearance::SightWindow> windows;
    std::uint32_t stamp = 0;
    bool startSeesAll = true;
    std::size_t expansions = 0;
    bool plain = false;
    // The kept tangents, per node (2 per corner), for cachedClearance at cachedRadius.
    std::vector<Candidate> candidates;
    std::vector<CandidateRange> candidateRanges;
    std::vector<double> firstAngles;  // per corner, NaN until worked out
    const NavClearance* cachedClearance = nullptr;
    double cachedRadius = 0.0;
};
