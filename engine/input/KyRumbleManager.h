#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/core/KyCoreObject.h"
#include "engine/core/KySingleton.h"
#include "engine/core/KySmartPointer.h"
#include "engine/core/KyStringFixed.h"
#include "engine/input/KyInputDevice.h"

class KyEngine;
class KyGameUserBase;
class KyGameUserManagerBase;

// A named force-feedback curve: points of four motor strengths over time.
// Times never decrease along the list; the file reader keeps strengths within
// 0-1, and the pad drivers clamp what they are sent as well.
class KyRumbleEffect : public KyCoreObject
{
public:
    struct Point
    {
        float m_time = 0.0f;
        float m_slow = 0.0f;
        float m_fast = 0.0f;
        float m_left = 0.0f;
        float m_right = 0.0f;
    };

    explicit KyRumbleEffect(const char* name) : m_name(name) {}

    const KyStringFixed<64>& GetName() const { return m_name; }
    const std::vector<Point>& GetPoints() const { return m_points; }
    void AddPoint(const Point& point) { m_points.push_back(point); }

private:
    KyStringFixed<64> m_name;
    std::vector<Point> m_points;
};

// One game user's playback of one effect at a time.
class KyRumbleChannel
{
public:
    // Starts the effect from its beginning; whatever played before is dropped.
    void Play(KyRumbleEffect* effect);
    // Advances playback and recomputes the strengths; an effect that has run
    // past its last point (or has fewer than two points) ends with zeros.
    void Update(float dt);
    void Stop();

    const KyRumbleRequest& GetStrengths() const { return m_strengths; }
    bool IsPlaying() const { return m_effect.Get() != nullptr; }

private:
    KySmartPointer<KyRumbleEffect> m_effect;
    int32_t m_pointIndex = 0;
    float m_time = -1.0f;
    KyRumbleRequest m_strengths;
};

// Plays named rumble effects on game users' channels and sends every user's
// current strengths to each of its input devices once per frame: zeros while
// the game has lost the focus, for devices the user does not play with, and
// for users whose rumble preference is off. Game thread only.
class KyRumbleManager : public KySingleton<KyRumbleManager>
{
public:
    using RumbleAllowedFn = bool (*)(const KyGameUserBase* user);

    // Subscribes to the engine's focus and activation notifications when an
    // engine exists.
    KyRumbleManager();
    virtual ~KyRumbleManager();
    KyRumbleManager(const KyRumbleManager&) = delete;
    KyRumbleManager& operator=(const KyRumbleManager&) = delete;

    // Adds an effect under its name; a name already present keeps its first
    // effect (false, with an error line).
    bool RegisterEffect(KyRumbleEffect* effect);
    void ClearEffects();
    KyRumbleEffect* FindEffect(const char* name) const;
    size_t GetEffectCount() const { return m_effects.size(); }

    void PlayEffectForUser(uint32_t userSlot, const char* name, float startTime = 0.0f);
    void PlayEffect(uint32_t userSlot, KyRumbleEffect* effect, float startTime = 0.0f);

    // Once per frame with the frame's elapsed time.
    void Update(float dt);
    // Silences every channel and sends zeros to every device at once.
    void StopAll();

    void OnFocusLost();
    void OnFocusRegained();
    void OnActivate(bool active);
    bool IsEnabled() const { return m_enabled; }

    void SetUserManager(KyGameUserManagerBase* users) { m_userManager = users; }
    void SetRumbleAllowed(RumbleAllowedFn allowed) { m_rumbleAllowed = allowed; }

    // The channel of a user slot, or null while the slot has none.
    const KyRumbleChannel* GetChannel(uint32_t userSlot) const;

private:
    struct NameLess
    {
        bool operator()(const KyStringFixed<64>& a, const KyStringFixed<64>& b) const;
    };

    void SendToDevices(float dt);

    static void FocusLostThunk(void* self);
    static void FocusRegainedThunk(void* self);
    static void ActivateThunk(void* self, bool active);

    std::vector<KyRumbleChannel*> m_channels;
    std::map<KyStringFixed<64>, KySmartPointer<KyRumbleEffect>, NameLess> m_effects;
    bool m_enabled = true;
    KyGameUserManagerBase* m_userManager = nullptr;
    RumbleAllowedFn m_rumbleAllowed = nullptr;
    KyEngine* m_subscribedEngine = nullptr;
};
