#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"

// What one showing of the video menu plays; the menu goes back to these
// defaults after every video.
struct KyVideoMenuRequest
{
    bool m_stopAudio = true;
    bool m_skippable = true;
    bool m_richPresence = true;
    KyStringFixed<64> m_videoName;
    int32_t m_playFlags = 1;
    int32_t m_loadingScreenKind = -1;
    float m_creditsStart = -1.0f;
    void (*m_onFinished)(void* context) = nullptr;
    void* m_onFinishedContext = nullptr;
};

// The full-screen video menu as the level sees it: the level finds it among
// the registered menus by its name, hands it the request and pushes it.
class IKyVideoMenu
{
public:
    static constexpr const char* kName = "VideoMenu";

    virtual ~IKyVideoMenu() = default;
    virtual void SetRequest(const KyVideoMenuRequest& request) = 0;
};
