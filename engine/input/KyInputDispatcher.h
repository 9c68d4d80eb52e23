#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/KySingleton.h"

class KyEntity;
class KyGestureRecognizer;

// A recognised pointer gesture, in game-view coordinates.
struct KyInputEvent
{
    enum Type : uint8_t
    {
        kTypeTap = 1,
        kTypeDoubleTap = 2,
        kTypeLongPress = 3,
        kTypePointerMove = 8,
    };
    static constexpr uint8_t kFlagPositionValid = 0x01;
    static constexpr uint8_t kPhaseNone = 4;

    uint8_t m_type = 0;
    // Long press: 0 began, 1 in progress, 2 ended, 3 cancelled; 4 otherwise.
    uint8_t m_phase = kPhaseNone;
    // Taps: 0 left click, 1 left single tap, 2 right click.
    uint16_t m_tapKind = 0;
    uint8_t m_flags = 0;
    float m_x = 0.0f;
    float m_y = 0.0f;
    // Long press only.
    float m_heldTime = 0.0f;
    KyGestureRecognizer* m_recognizer = nullptr;
};

// Delivers gestures by type to registered receivers in descending priority
// (equal priorities by ascending entity id) until one handles them. Game
// thread only.
//
// Input sits below the entity framework, so a receiver names its entity by
// the entity handle's slot index; the entity layer registers the resolver
// that turns the index back into the entity (or null when it is gone).
class KyInputDispatcher : public KySingleton<KyInputDispatcher>
{
public:
    static constexpr uint8_t kFirstType = 1;
    static constexpr uint8_t kLastType = 9;

    // Called with the receiver's entity (null when the handle no longer
    // resolves); true when the event was handled.
    using Callback = bool (*)(KyEntity* entity, const KyInputEvent& event);
    using EntityResolver = KyEntity* (*)(int32_t entityId);

    static void SetEntityResolver(EntityResolver resolver) { s_resolver = resolver; }

    void RegisterReceiver(uint8_t eventType, int32_t entityId, Callback callback, int32_t priority);
    // Removes every registration with the callback from every type.
    void UnregisterReceiver(Callback callback);
    bool DispatchEvent(const KyInputEvent& event);

    size_t GetReceiverCount(uint8_t eventType) const;

private:
    struct Receiver
    {
        int32_t m_entityId = 0;
        int32_t m_priority = 0;
        Callback m_callback = nullptr;
    };

    static inline EntityResolver s_resolver = nullptr;

    std::vector<Receiver> m_receivers[kLastType];
};
