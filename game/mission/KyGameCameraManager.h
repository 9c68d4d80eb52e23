#pragma once

#include <cstdint>

class KyCameraBase;

// The gameplay cameras by player slot. Placeholder: four slots that the owner
// fills; the cameras that follow the players come with the cameras issue.
class KyGameCameraManager
{
public:
    static constexpr int32_t kSlotCount = 4;

    virtual ~KyGameCameraManager() = default;

    // The camera of player slot 0-3; null for any other slot, -1 included.
    KyCameraBase* GetCamera(int32_t slot) const
    {
        return slot >= 0 && slot < kSlotCount ? m_cameras[slot] : nullptr;
    }
    void SetCamera(int32_t slot, KyCameraBase* camera)
    {
        if (slot >= 0 && slot < kSlotCount)
            m_cameras[slot] = camera;
    }

private:
    KyCameraBase* m_cameras[kSlotCount] = {};
};
