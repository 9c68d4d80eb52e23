#include "engine/anim/KyParticleAngle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/anim/KyParticle.h"
#include "engine/anim/KyParticleTemplate.h"
#include "tests/engine/anim/KyParticleTestSupport.h"

namespace
{
// The true angle of the float inputs, in double.
double TrueAngle(float y, float x) { return std::atan2(double(y), double(x)); }

uint32_t Bits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, sizeof(b));
    return b;
}

// The angle stays within a few float roundings of the true one in every
// octant: on the axes, the diagonals and the ratio where the polynomial's
// argument is turned by pi/4, at tiny and huge magnitudes.
TEST(KyParticleAngle, StaysWithinAMillionthOfARadianInEveryOctant)
{
    constexpr double kTolerance = 1e-6;
    const float tanEighth = 0.41421356f;
    const struct
    {
        float y, x;
    } cases[] = {
        {0, 1},           {1, 0},           {0, -1},           {-1, 0},           {1, 1},
        {1, -1},          {-1, -1},         {-1, 1},           {tanEighth, 1},    {1, tanEighth},
        {-tanEighth, -1}, {-1, tanEighth},  {0.4142f, 1},      {0.41422f, 1},     {1e-30f, 1e-30f},
        {3e-38f, -2e-38f}, {1e30f, -3e30f}, {-7e20f, 1e-20f},  {1e-20f, -7e20f},  {2.0f, 1.9999999f},
        {-300.0f, 0.002f}, {0.5f, -866.0f}, {-9.8f, -0.0001f}, {1.0f, -0.999999f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(KyParticleAngle::Atan2(c.y, c.x), TrueAngle(c.y, c.x), kTolerance) << c.y << ", " << c.x;

    // A sweep round the circle at magnitudes from blood's to a projectile's.
    const float magnitudes[] = {1e-3f, 0.7f, 13.0f, 4000.0f};
    for (const float m : magnitudes)
        for (int i = 0; i < 7200; ++i)
        {
            const double turn = (double(i) + 0.37) * (2.0 * 3.14159265358979 / 7200.0);
            const float x = float(m * std::cos(turn));
            const float y = float(m * std::sin(turn));
            ASSERT_NEAR(KyParticleAngle::Atan2(y, x), TrueAngle(y, x), kTolerance) << y << ", " << x;
        }
}

// On the axes the angle is the library's to the bit, the sign of a zero
// included (a particle moving straight along an axis keeps its turn exact).
TEST(KyParticleAngle, TheAxesAndZerosAreTheLibrarysToTheBit)
{
    const float values[] = {0.0f, -0.0f, 2.5f, -2.5f};
    for (const float y : values)
        for (const float x : values)
        {
            if (y != 0.0f && x != 0.0f)
                continue;
            EXPECT_EQ(Bits(KyParticleAngle::Atan2(y, x)), Bits(std::atan2(y, x))) << y << ", " << x;
        }
}

// Four turns worked out at once are the four worked out one by one, to the
// bit: round the circle at every magnitude, on the axes and diagonals with
// both zeros, at the ratio where the argument is turned by pi/4 and a float
// either side of it, at tiny and huge magnitudes, and for infinite and NaN
// components, in every lane.
TEST(KyParticleAngle, FourTurnsAtOnceAreTheTurnsOneByOneToTheBit)
{
    std::vector<Math::KyVector2> velocities;
    const float edges[] = {0.0f,  -0.0f,          1.0f,     -1.0f,   0.41421356f, 0.4142135624f, 0.41421357f,
                           1e-30f, 3e-38f,        -2e-45f,  1e30f,   -3e38f,      2.5f,          -866.0f};
    for (const float x : edges)
        for (const float y : edges)
            velocities.emplace_back(x, y);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float odd[] = {inf, -inf, nan, -nan, 3.0f, -0.0f};
    for (const float x : odd)
        for (const float y : odd)
            velocities.emplace_back(x, y);
    const float magnitudes[] = {1e-3f, 0.7f, 13.0f, 4000.0f};
    for (const float m : magnitudes)
        for (int i = 0; i < 7200; ++i)
        {
            const double turn = (double(i) + 0.37) * (2.0 * 3.14159265358979 / 7200.0);
            velocities.emplace_back(float(m * std::cos(turn)), float(m * std::sin(turn)));
        }
    // Each velocity in each lane.
    for (size_t i = 0; i < velocities.size(); ++i)
    {
        const Math::KyVector2* four[4];
        for (size_t lane = 0; lane < 4; ++lane)
            four[lane] = &velocities[(i + lane) % velocities.size()];
        float degrees[4];
        KyParticleAngle::PathDegrees4(four, degrees);
        for (size_t lane = 0; lane < 4; ++lane)
            ASSERT_EQ(Bits(degrees[lane]), Bits(KyParticleAngle::PathDegrees(*four[lane])))
                << four[lane]->x << ", " << four[lane]->y << " in lane " << lane;
    }
}

// A particle that turns toward its path, on a path bent by gravity and drag,
// is turned at its velocity's angle at every tick and its node with it; one
// that barely moves keeps its turn.
class KyParticleOrientTest : public KyParticleTest
{
protected:
    void TearDown() override
    {
        m_particle.Release();
        KyParticleTest::TearDown();
    }
    KyParticle m_particle;
};

TEST_F(KyParticleOrientTest, AParticleTurnsWithItsBentPathAndItsNodeWithIt)
{
    constexpr double kDegrees = 180.0 / 3.14159265358979;
    const struct
    {
        float vx, vy, gx, gy, drag;
    } paths[] = {
        {-120.0f, -300.0f, 0.0f, 900.0f, 0.5f},  // blood thrown up and left, falling through the vertical
        {250.0f, 10.0f, 0.0f, -400.0f, 0.0f},    // rising across the horizontal
        {0.0f, 50.0f, -60.0f, 0.0f, 2.0f},       // from straight down, bent left
    };
    for (const auto& path : paths)
    {
        m_particle.InitWorldSpaceParticle(&m_layers, KyParticleTemplate(), "", 0, kParticlePlayLoop, "",
                                          kParticlePlayNone, 1, Math::KyVector2(0, 0), true, 0);
        m_particle.m_life = -1.0f;
        m_particle.SetFlag(KyParticle::kFlagOrientToPath, true);
        m_particle.m_velocity = Math::KyVector2(path.vx, path.vy);
        m_particle.m_gravity = Math::KyVector2(path.gx, path.gy);
        m_particle.m_drag = path.drag;
        for (int tick = 0; tick < 90; ++tick)
        {
            m_particle.Update(nullptr, 1.0f / 60.0f, false);
            ASSERT_TRUE(m_particle.IsAlive());
            const Math::KyVector2 v = m_particle.m_velocity;
            EXPECT_NEAR(m_particle.m_rotation, TrueAngle(-v.y, v.x) * kDegrees, 1e-5 * kDegrees)
                << "path " << (&path - paths) << " tick " << tick;
            EXPECT_EQ(m_particle.GetNode()->GetRotation(), m_particle.m_rotation);
        }
        m_particle.m_velocity = Math::KyVector2(0.01f, 0.02f);
        m_particle.m_gravity = Math::KyVector2(0.0f, 0.0f);
        const float kept = m_particle.m_rotation;
        m_particle.Integrate(1.0f / 60.0f);
        EXPECT_EQ(m_particle.m_rotation, kept);
        m_particle.Release();
    }
}
// A particle whose turn waits (a tick turns such particles a few at a
// time) ends its update, once the turns are finished, as the same particle
// turned at once: its turn, its node's, whether it lived, for particles that
// turn toward their path or by their own speed, that barely move, that end
// in the update, and that check the view, where a turn left for later would
// leave the box of the old turn to the check.
TEST_F(KyParticleOrientTest, AParticleWhoseTurnWaitsEndsAsOneTurnedAtOnce)
{
    constexpr float kDt = 1.0f / 60.0f;
    // A view whose left edge a box turned toward its path reaches and the
    // unturned box does not.
    const KyFixedCamera camera(0.0f, 100.0f, 0.0f, 100.0f);
    const struct
    {
        const char* name;
        bool orientToPath, checksView;
        float vx, vy, gy, rotationSpeed, life;
    } cases[] = {
        {"thrown, falling", true, false, -120.0f, -300.0f, 900.0f, 0.0f, -1.0f},
        {"barely moving", true, false, 0.01f, 0.02f, 0.0f, 0.0f, -1.0f},
        {"ending in its update", true, false, 80.0f, -40.0f, 900.0f, 0.0f, 0.5f * kDt},
        {"checking the view at its edge", true, true, -100.0f, 100.0f, 0.0f, 0.0f, -1.0f},
        {"turning by its own speed", false, false, -100.0f, 100.0f, 0.0f, 90.0f, -1.0f},
    };
    for (const auto& c : cases)
    {
        KyParticle particles[2];
        for (KyParticle& p : particles)
        {
            p.InitWorldSpaceParticle(&m_layers, KyParticleTemplate(), "", 0, kParticlePlayLoop, "",
                                     kParticlePlayNone, 1, Math::KyVector2(-4.0f, 50.0f), true, 0);
            p.m_life = c.life;
            p.SetFlag(KyParticle::kFlagOrientToPath, c.orientToPath);
            p.SetFlag(KyParticle::kFlagRemoveWhenOffscreen, c.checksView);
            p.m_velocity = Math::KyVector2(c.vx, c.vy);
            p.m_gravity = Math::KyVector2(0.0f, c.gy);
            p.SetTurning(c.rotationSpeed, 0.0f);
        }
        KyParticle& atOnce = particles[0];
        KyParticle& waited = particles[1];
        for (int tick = 0; tick < 3 && atOnce.IsAlive(); ++tick)
        {
            atOnce.Update(&camera, kDt, false);
            KyParticle::PathTurns turns;
            waited.Update(&camera, kDt, false, &turns);
            turns.Finish();
            ASSERT_EQ(waited.IsAlive(), atOnce.IsAlive()) << c.name << ", tick " << tick;
            ASSERT_EQ(Bits(waited.m_rotation), Bits(atOnce.m_rotation)) << c.name << ", tick " << tick;
            ASSERT_EQ(waited.GetNode() != nullptr, atOnce.GetNode() != nullptr) << c.name << ", tick " << tick;
            if (atOnce.GetNode() != nullptr)
            {
                ASSERT_EQ(Bits(waited.GetNode()->GetRotation()), Bits(atOnce.GetNode()->GetRotation()))
                    << c.name << ", tick " << tick;
            }
        }
        for (KyParticle& p : particles)
            p.Release();
    }
}
}  // namespace
