#pragma once

#include <cstdint>

#include "engine/resource/KyMovieClipHandle.h"
#include "engine/ui/KyMenuItem.h"

class KyMovieClipObject;

// An item that shows one movie clip (a new instance of an exported clip, or a
// copy of an existing one) and can answer taps on it. Its focus tints colour
// the clip while a user's focus is on it.
class KyMenuItemImage : public KyMenuItem
{
public:
    using TapCallback = bool (*)(void* userData, int32_t user);

    explicit KyMenuItemImage(KyMovieClipObject* existing);
    explicit KyMenuItemImage(const char* clipName);
    KyMenuItemImage(const char* clipName, uint16_t frame);

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    float GetWidth() const override;
    float GetHeight() const override;
    void Destroy() override;
    bool OnGestureTapLeft(int32_t user, const KyInputEvent& event) override;
    void AddFocusUser(int32_t user, int32_t direction) override;
    void RemoveFocusUser(int32_t user) override;

    KyMovieClipObject* GetClip() const { return m_clip.Get(); }
    void SetTapCallback(TapCallback callback, void* userData)
    {
        m_tapCallback = callback;
        m_tapUserData = userData;
    }
    void SetFocusTints(uint32_t focused, uint32_t unfocused)
    {
        m_focusedTint = focused;
        m_unfocusedTint = unfocused;
    }

private:
    void AttachClip();

    void* m_tapUserData = nullptr;
    TapCallback m_tapCallback = nullptr;
    uint32_t m_focusedTint = 0xFFFFFFFFu;
    uint32_t m_unfocusedTint = 0xFFFFFFFFu;
    KyMovieClipHandle m_clip;
};
