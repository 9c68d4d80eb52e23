#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/KySingleton.h"

class KyEngine;
class KyGestureRecognizer;
struct PlatformGestureData;

// Offers every pointer sample of the game window to its recognisers, higher
// priority first (equal priorities in the order they were added), until one
// consumes it. A window deactivation resets the recognisers and blocks samples
// until the window is active again. Game thread only.
class KyGestureMgr : public KySingleton<KyGestureMgr>
{
public:
    // Subscribes to the engine's window-activation notification when a
    // platform engine exists.
    KyGestureMgr();
    virtual ~KyGestureMgr();
    KyGestureMgr(const KyGestureMgr&) = delete;
    KyGestureMgr& operator=(const KyGestureMgr&) = delete;

    // Takes ownership.
    void AddRecognizer(KyGestureRecognizer* recognizer);
    void ProcessData(const PlatformGestureData& data);
    void Update(float dt);
    void ResetRecognizers();
    void OnActivate(bool active);

    // A window mouse message (Windows message number and key-state word).
    void OnMouseButton(uint32_t message, uint32_t keyState, float x, float y);

    bool IsActive() const { return m_active; }
    size_t GetRecognizerCount() const { return m_recognizers.size(); }
    KyGestureRecognizer* GetRecognizer(size_t index) const { return m_recognizers[index]; }

private:
    static void ActivateThunk(void* self, bool active);

    std::vector<KyGestureRecognizer*> m_recognizers;
    bool m_active = true;
    KyEngine* m_subscribedEngine = nullptr;
};
