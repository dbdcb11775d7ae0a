// The avoidance velocity against exhaustive oracles: the linear program against every vertex of
// the half-plane arrangement inside the speed disc, the least-violation fallback against the
// exact min-max over the same vertices and against dense sampling when walls are hard, and the
// half-planes themselves against the closest approach of the motions they allow.
#include "crowd/NavOrcaLines.h"
#include "crowd/NavOrcaSolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

/// Seeded floats from [lo, hi), the same on every platform (no std distribution).
class SeededFloats {
public:
    explicit SeededFloats(std::uint32_t seed) : engine(seed) {}
    float next(float lo, float hi) {
        const float unitValue = static_cast<float>(engine() >> 8) * (1.0f / 16777216.0f);
        return lo + (hi - lo) * unitValue;
    }
    std::uint32_t below(std::uint32_t n) { return engine() % n; }
    /// Both coordinates in [lo, hi), drawn in sequence (y first) rather than as two arguments of
    /// one call, whose order of evaluation differs between compilers.
    vector2 nextPoint(float lo, float hi) {
        const float y = next(lo, hi);
        const float x = next(lo, hi);
        return vector2(x, y);
    }

private:
    std::mt19937 engine;
};

struct Point {
    double x, y;
};

double violation(const NavOrcaLine& line, double x, double y) {
    const double dx = x - line.point.x, dy = y - line.point.y;
    return -(static_cast<double>(line.direction.x) * dy - static_cast<double>(line.direction.y) * dx);
}

double worstViolation(const std::vector<NavOrcaLine>& lines, std::size_t from, double x, double y) {
    double worst = -std::numeric_limits<double>::infinity();
    for (std::size_t i = from; i < lines.size(); ++i) worst = std::max(worst, violation(lines[i], x, y));
    return worst;
}

bool insideDisc(const Point& p, double radius) {
    return std::hypot(p.x, p.y) <= radius * (1.0 + 1e-9);
}

/// A line as a x + b y = c with (a, b) a unit normal: the set where violation equals zero.
struct Equation {
    double a, b, c;
};

Equation equationOf(const NavOrcaLine& line) {
    // violation(v) = -dx*(y-py) + dy*(x-px) = dy*x - dx*y - (dy*px - dx*py)
    // Scaled to a unit normal, so that the points built from it lie on the disc's circle to
    // double precision even though the float direction is unit only to float precision.
    const double dx = line.direction.x, dy = line.direction.y;
    const double n = std::hypot(dx, dy);
    return Equation{dy / n, -dx / n, (dy * line.point.x - dx * line.point.y) / n};
}

void addCrossing(const Equation& e, const Equation& f, std::vector<Point>& out) {
    const double det = e.a * f.b - e.b * f.a;
    if (std::fabs(det) < 1e-12) return;
    out.push_back(Point{(e.c * f.b - e.b * f.c) / det, (e.a * f.c - e.c * f.a) / det});
}

void addCircleCrossings(const Equation& e, double radius, std::vector<Point>& out) {
    const double norm = std::hypot(e.a, e.b);
    if (norm < 1e-12) return;
    const double a = e.a / norm, b = e.b / norm, c = e.c / norm;
    const double h2 = radius * radius - c * c;
    if (h2 < 0.0) return;
    const double h = std::sqrt(h2);
    out.push_back(Point{a * c - b * h, b * c + a * h});
    out.push_back(Point{a * c + b * h, b * c - a * h});
}

/// Every point where the nearest allowed velocity to target can lie: the target, its projection
/// on each line and on the circle, and all crossings of lines and circle.
std::vector<Point> nearestCandidates(const std::vector<NavOrcaLine>& lines, double radius,
                                     const vector2& target) {
    std::vector<Point> out;
    out.push_back(Point{target.x, target.y});
    const double t = std::hypot(target.x, target.y);
    if (t > 0.0) out.push_back(Point{target.x * radius / t, target.y * radius / t});
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Equation e = equationOf(lines[i]);
        const double off = e.a * target.x + e.b * target.y - e.c;
        out.push_back(Point{target.x - off * e.a, target.y - off * e.b});
        addCircleCrossings(e, radius, out);
        for (std::size_t j = i + 1; j < lines.size(); ++j) addCrossing(e, equationOf(lines[j]), out);
    }
    return out;
}

/// The exact minimum over the disc of the largest violation, by enumerating every point where
/// that minimum can be reached: three lines equally violated, two on the circle, or one line's
/// best point on the circle.
double leastWorstViolation(const std::vector<NavOrcaLine>& lines, double radius) {
    std::vector<Point> candidates;
    std::vector<Equation> eq;
    for (const NavOrcaLine& l : lines) eq.push_back(equationOf(l));
    for (std::size_t i = 0; i < eq.size(); ++i) {
        candidates.push_back(Point{-eq[i].a * radius, -eq[i].b * radius});
        for (std::size_t j = i + 1; j < eq.size(); ++j) {
            // Equal violation of i and j: (a_i - a_j) x + (b_i - b_j) y = c_i - c_j.
            const Equation bisector{eq[i].a - eq[j].a, eq[i].b - eq[j].b, eq[i].c - eq[j].c};
            addCircleCrossings(bisector, radius, candidates);
            for (std::size_t k = j + 1; k < eq.size(); ++k) {
                const Equation other{eq[i].a - eq[k].a, eq[i].b - eq[k].b, eq[i].c - eq[k].c};
                addCrossing(bisector, other, candidates);
            }
        }
    }
    double best = std::numeric_limits<double>::infinity();
    for (const Point& p : candidates) {
        if (!insideDisc(p, radius)) continue;
        best = std::min(best, worstViolation(lines, 0, p.x, p.y));
    }
    return best;
}

/// Random lines around the disc, with duplicated, reversed and tangent lines mixed in.
std::vector<NavOrcaLine> randomLines(SeededFloats& rng, std::size_t count, float radius) {
    std::vector<NavOrcaLine> lines;
    for (std::size_t i = 0; i < count; ++i) {
        NavOrcaLine line;
        const std::uint32_t kind = lines.empty() ? 0 : rng.below(6);
        if (kind == 1) {
            line = lines[rng.below(static_cast<std::uint32_t>(lines.size()))];
            line.direction = -line.direction;  // the reverse: a strip or nothing
        } else if (kind == 2) {
            line = lines[rng.below(static_cast<std::uint32_t>(lines.size()))];
            line.point += vector2(line.direction.y, -line.direction.x) * rng.next(-0.5f, 0.5f);
        } else {
            const float angle = rng.next(0.0f, 6.2831853f);
            line.direction = vector2(std::cos(angle), std::sin(angle));
            if (kind == 3) {
                // Tangent to the speed disc.
                line.point = vector2(line.direction.y, -line.direction.x) * radius;
            } else {
                line.point = rng.nextPoint(-3.0f, 3.0f);
            }
        }
        lines.push_back(line);
    }
    return lines;
}

constexpr double kTolerance = 2e-4;

TEST(OrcaSolver, ProgramMatchesExhaustiveVerticesOnSeededCases) {
    int feasibleCases = 0, infeasibleCases = 0;
    for (std::uint32_t seed = 1; seed <= 3000; ++seed) {
        SCOPED_TRACE(seed);
        SeededFloats rng(seed);
        const float radius = rng.next(0.5f, 3.0f);
        const std::size_t count = 1 + rng.below(8);
        const std::vector<NavOrcaLine> lines = randomLines(rng, count, radius);
        const vector2 target = rng.nextPoint(-4.0f, 4.0f);
        vector2 result;
        const std::size_t failed =
            solveVelocityProgram(lines.data(), lines.size(), radius, target, false, result);

        const double least = leastWorstViolation(lines, radius);
        if (failed < lines.size()) {
            ++infeasibleCases;
            // Nothing meets every line inside the disc (up to rounding at a razor-thin region).
            EXPECT_GT(least, -kTolerance);
            continue;
        }
        ++feasibleCases;
        EXPECT_LE(least, kTolerance);
        EXPECT_LE(std::hypot(result.x, result.y), radius + kTolerance);
        EXPECT_LE(worstViolation(lines, 0, result.x, result.y), kTolerance);
        double best = std::numeric_limits<double>::infinity();
        for (const Point& p : nearestCandidates(lines, radius, target)) {
            if (!insideDisc(p, radius)) continue;
            if (worstViolation(lines, 0, p.x, p.y) > 1e-9) continue;
            best = std::min(best, std::hypot(p.x - target.x, p.y - target.y));
        }
        EXPECT_LE(std::hypot(result.x - target.x, result.y - target.y), best + kTolerance);
    }
    // The seeds must exercise both outcomes for the comparison to mean anything.
    EXPECT_GT(feasibleCases, 500);
    EXPECT_GT(infeasibleCases, 500);
}

TEST(OrcaSolver, DirectionProgramReachesFurthestAllowedPoint) {
    for (std::uint32_t seed = 1; seed <= 1000; ++seed) {
        SCOPED_TRACE(seed);
        SeededFloats rng(seed + 7000);
        const float radius = rng.next(0.5f, 3.0f);
        const std::vector<NavOrcaLine> lines = randomLines(rng, 1 + rng.below(6), radius);
        const float angle = rng.next(0.0f, 6.2831853f);
        const vector2 direction(std::cos(angle), std::sin(angle));
        vector2 result;
        if (solveVelocityProgram(lines.data(), lines.size(), radius, direction, true, result) <
            lines.size()) {
            continue;
        }
        // The furthest point along a direction is a vertex: a crossing or a circle point.
        std::vector<Point> candidates = nearestCandidates(lines, radius, direction * (2.0f * radius));
        double best = -std::numeric_limits<double>::infinity();
        for (const Point& p : candidates) {
            if (!insideDisc(p, radius)) continue;
            if (worstViolation(lines, 0, p.x, p.y) > 1e-9) continue;
            best = std::max(best, p.x * direction.x + p.y * direction.y);
        }
        EXPECT_LE(worstViolation(lines, 0, result.x, result.y), kTolerance);
        EXPECT_GE(result.x * direction.x + result.y * direction.y, best - kTolerance);
    }
}

TEST(OrcaSolver, FallbackMinimisesLargestViolation) {
    int fallbacks = 0;
    std::vector<NavOrcaLine> scratch;
    for (std::uint32_t seed = 1; seed <= 3000; ++seed) {
        SCOPED_TRACE(seed);
        SeededFloats rng(seed + 20000);
        const float radius = rng.next(0.5f, 3.0f);
        const std::vector<NavOrcaLine> lines = randomLines(rng, 2 + rng.below(7), radius);
        const vector2 target = rng.nextPoint(-4.0f, 4.0f);
        vector2 plain;
        const bool feasible =
            solveVelocityProgram(lines.data(), lines.size(), radius, target, false, plain) ==
            lines.size();
        const vector2 result =
            solveOrcaVelocity(lines.data(), lines.size(), 0, radius, target, scratch);
        if (feasible) {
            EXPECT_EQ(result, plain);
            continue;
        }
        ++fallbacks;
        EXPECT_LE(std::hypot(result.x, result.y), radius + kTolerance);
        EXPECT_LE(worstViolation(lines, 0, result.x, result.y),
                  leastWorstViolation(lines, radius) + kTolerance);
    }
    EXPECT_GT(fallbacks, 500);
}

TEST(OrcaSolver, FallbackKeepsWallsAndBeatsDenseSampling) {
    std::vector<NavOrcaLine> scratch;
    int fallbacks = 0;
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(seed);
        SeededFloats rng(seed + 40000);
        const float radius = rng.next(0.5f, 3.0f);
        // Walls that allow standing still, as every wall line of an agent outside the wall does.
        std::vector<NavOrcaLine> lines;
        const std::size_t walls = 1 + rng.below(3);
        while (lines.size() < walls) {
            const float angle = rng.next(0.0f, 6.2831853f);
            const vector2 n(std::cos(angle), std::sin(angle));
            lines.push_back(NavOrcaLine{n * rng.next(0.05f, 2.0f), vector2(-n.y, n.x)});
        }
        for (const NavOrcaLine& l : randomLines(rng, 3 + rng.below(6), radius)) lines.push_back(l);
        const vector2 target = rng.nextPoint(-4.0f, 4.0f);
        vector2 plain;
        if (solveVelocityProgram(lines.data(), lines.size(), radius, target, false, plain) ==
            lines.size()) {
            continue;
        }
        ++fallbacks;
        const vector2 result =
            solveOrcaVelocity(lines.data(), lines.size(), walls, radius, target, scratch);
        EXPECT_LE(std::hypot(result.x, result.y), radius + kTolerance);
        for (std::size_t w = 0; w < walls; ++w) EXPECT_LE(violation(lines[w], result.x, result.y), kTolerance);
        // The best sample inside the disc and the walls; the grid step bounds its error.
        constexpr int kSteps = 300;
        const double step = 2.0 * radius / kSteps;
        double sampled = std::numeric_limits<double>::infinity();
        for (int i = 0; i <= kSteps; ++i) {
            for (int j = 0; j <= kSteps; ++j) {
                const double x = -radius + i * step, y = -radius + j * step;
                if (x * x + y * y > static_cast<double>(radius) * radius) continue;
                bool wallsHold = true;
                for (std::size_t w = 0; w < walls && wallsHold; ++w) wallsHold = violation(lines[w], x, y) <= 0.0;
                if (wallsHold) sampled = std::min(sampled, worstViolation(lines, walls, x, y));
            }
        }
        EXPECT_LE(worstViolation(lines, walls, result.x, result.y), sampled + kTolerance);
    }
    EXPECT_GT(fallbacks, 50);
}

/// Smallest distance from the origin to the segment from p to p + d.
double closestApproach(double px, double py, double dx, double dy) {
    const double dd = dx * dx + dy * dy;
    double t = dd > 0.0 ? -(px * dx + py * dy) / dd : 0.0;
    t = std::min(std::max(t, 0.0), 1.0);
    return std::hypot(px + t * dx, py + t * dy);
}

TEST(OrcaLines, ReciprocalHalfPlanesKeepTwoAgentsApartOverTheHorizon) {
    SeededFloats rng(99);
    constexpr float kHorizon = 2.0f;
    for (int round = 0; round < 2000; ++round) {
        SCOPED_TRACE(round);
        const vector2 pa = rng.nextPoint(-3.0f, 3.0f);
        const vector2 pb = rng.nextPoint(-3.0f, 3.0f);
        const float ra = rng.next(0.1f, 0.6f), rb = rng.next(0.1f, 0.6f);
        if ((pa - pb).length() <= ra + rb) continue;  // the guarantee holds for agents apart
        const vector2 va = rng.nextPoint(-2.0f, 2.0f);
        const vector2 vb = rng.nextPoint(-2.0f, 2.0f);
        const NavOrcaLine forA = agentAvoidanceLine(pb - pa, va - vb, va, ra + rb, kHorizon, 0.1f,
                                                    vector2(1.0f, 0.0f));
        const NavOrcaLine forB = agentAvoidanceLine(pa - pb, vb - va, vb, ra + rb, kHorizon, 0.1f,
                                                    vector2(-1.0f, 0.0f));
        for (int k = 0; k < 20; ++k) {
            const vector2 ua = rng.nextPoint(-4.0f, 4.0f);
            const vector2 ub = rng.nextPoint(-4.0f, 4.0f);
            if (orcaViolation(forA, ua) > 0.0f || orcaViolation(forB, ub) > 0.0f) continue;
            const double gap = closestApproach(pb.x - pa.x, pb.y - pa.y, kHorizon * (ub.x - ua.x),
                                               kHorizon * (ub.y - ua.y));
            EXPECT_GE(gap, ra + rb - 1e-4);
        }
    }
}

TEST(OrcaLines, OverlappingAgentsArePushedApartAndCoincidentOnesPartByTheGivenWay) {
    // Overlapping by 0.2: a velocity on A's line separates them by half the overlap in one step.
    const NavOrcaLine line = agentAvoidanceLine(vector2(0.8f, 0.0f), vector2(0.0f, 0.0f),
                                                vector2(0.0f, 0.0f), 1.0f, 2.0f, 0.5f,
                                                vector2(1.0f, 0.0f));
    EXPECT_GT(orcaViolation(line, vector2(0.0f, 0.0f)), 0.0f);
    EXPECT_NEAR(line.point.x, -0.2f, 1e-6f);  // (1 / 0.5 - 0.8 / 0.5) / 2 away from B
    const NavOrcaLine same = agentAvoidanceLine(vector2(0.0f, 0.0f), vector2(0.0f, 0.0f),
                                                vector2(0.0f, 0.0f), 1.0f, 2.0f, 0.5f,
                                                vector2(-1.0f, 0.0f));
    EXPECT_LT(same.point.x, 0.0f);
    EXPECT_LE(orcaViolation(same, vector2(-2.0f, 0.0f)), 0.0f);
    EXPECT_GT(orcaViolation(same, vector2(2.0f, 0.0f)), 0.0f);
}

TEST(OrcaLines, WallHalfPlaneKeepsTheRadiusToTheWallOverTheHorizon) {
    SeededFloats rng(5);
    constexpr float kHorizon = 0.5f;
    for (int round = 0; round < 2000; ++round) {
        SCOPED_TRACE(round);
        const vector2 a = rng.nextPoint(-2.0f, 2.0f);
        const vector2 b = rng.nextPoint(-2.0f, 2.0f);
        const vector2 p = rng.nextPoint(-3.0f, 3.0f);
        const float radius = rng.next(0.1f, 0.5f);
        const double start = std::sqrt(segmentDistanceSquared(p, a, b));
        if (start < radius || (b - a).length() < 1e-3f) continue;
        vector2 normal(b.y - a.y, a.x - b.x);
        normal.normalize();
        const NavOrcaLine line = wallAvoidanceLine(p, radius, a, b, normal, kHorizon);
        for (int k = 0; k < 20; ++k) {
            const vector2 v = rng.nextPoint(-4.0f, 4.0f);
            if (orcaViolation(line, v) > 0.0f) continue;
            // The nearest the moving centre comes to the wall: sampled finely along the motion.
            double nearest = start;
            for (int s = 1; s <= 200; ++s) {
                const vector2 q = p + v * (kHorizon * static_cast<float>(s) / 200.0f);
                nearest = std::min(nearest, std::sqrt(static_cast<double>(segmentDistanceSquared(q, a, b))));
            }
            EXPECT_GE(nearest, radius - 1e-4);
        }
    }
}

}  // namespace
