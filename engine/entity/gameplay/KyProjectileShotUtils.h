#pragma once

#include <cstdint>

class KyEntityHandle;
class KyLayerManager;
class KyParticleManager;

// The randomised parts of a shot, drawn from the shooter's own random stream
// (see KyShotRandom), and the wave offset of a weaving projectile.
namespace KyProjectileUtil
{
struct tPoint
{
    float x = 0.0f;
    float y = 0.0f;
};

// Eight floats in two groups of four.
struct tRecord8
{
    float values[8] = {};
};

// Active when amplitude > 0 and period > 0 (frames).
struct tWaveDescriptor
{
    float amplitude = 0.0f;
    int32_t period = 0;
};

// The head of a shot's oscillation setting: active when the first value is
// above 0 and the second's magnitude above 1e-6.
struct tOscillationSetting
{
    float amplitude = 0.0f;
    float rate = 0.0f;
};

// a + (b - a) x t for one unit draw t; a when t is 0. Equal points draw nothing.
void RandomPointBetween(const KyEntityHandle& shooter, const tPoint& a, const tPoint& b, tPoint& out);
// One draw serves all eight floats; equal records draw nothing.
void RandomRecordBetween(const KyEntityHandle& shooter, const tRecord8& a, const tRecord8& b, tRecord8& out);
// Low four bits: a draw 0-4 for an active first setting; high four bits: one
// for an active second setting, drawn after the first.
uint8_t RollOscillationPhases(const KyEntityHandle& shooter, const tOscillationSetting& first,
                              const tOscillationSetting& second);
// cos(2 pi |frame| / period) x 0.5 x amplitude for an active wave, else 0.
float GetWaveOffset(const tWaveDescriptor& wave, int32_t frame);
// The collision category of an attack flag word (what the armory answers
// with its attack flag): 256 with bit 6 set, else 32; bit 9 adds the bit 32.
uint16_t GetCollisionCategory(uint32_t attackFlags);
// The same without the default: 256 for bit 6, plus 32 for bit 9, else 0.
uint16_t GetCollisionCategoryBits(uint32_t attackFlags);

// The managers through which projectiles add effect entities to the screen
// layers and spawn particle effects. The game manager sets them while it
// initialises and clears them (null) when it shuts down; null until then.
void SetLayerManager(KyLayerManager* manager);
KyLayerManager* GetLayerManager();
void SetParticleManager(KyParticleManager* manager);
KyParticleManager* GetParticleManager();
}  // namespace KyProjectileUtil
