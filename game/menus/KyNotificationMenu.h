#pragma once

#include <cstdint>
#include <list>

#include "engine/core/KyStringFixed.h"
#include "engine/ui/KyMenuBase.h"

class KyDisplayNodeRenderDelegate;
class KyGameSessionManagerBase;
class KyMenuItemImage;
class KyMenuItemMarqueeLabel;
class KyMultiLineScreenFontRenderDelegate;

// What a sender fills for one banner: a kind (always 0 here), a sound (empty:
// none), the localised message and the player's name shown beside it.
struct KyNotificationRecord
{
    int32_t m_kind = 0;
    KyStringFixed<64> m_sound;
    KyStringFixed<64> m_message;
    KyStringFixed<64> m_playerName;

    void SetGameSessionReady();
    // The name is the player's text: it is cut to its field.
    void SetLocalJoinFailed(const char* name);
    void SetPlayerJoined(const char* name);
    void SetPlayerLeft(const char* name);
    // A local player's profile could not be saved (it is tried again).
    void SetSaveFailed(const char* name);
};

// One banner ("NotificationMenu", outside the menu manager's stacks): the
// clip "ui_notification" at the screen centre with the message in its
// "notification.label" and the player's name, scrolling when it is wider
// than 220, in "notification.gamertag". It is finished once its clip has
// played to its last frame (at once without the clip).
class KyNotificationMenu : public KyMenuBase
{
public:
    static constexpr float kNameWidth = 220.0f;
    static constexpr float kNameHeight = 24.0f;
    static constexpr uint32_t kMessageColour = 0xd8b4ffffu;
    static constexpr float kTextScale = 0.4886088f;
    // The banner's bar (ui_notification): its half width from the banner's
    // centre, and the room kept inside its right frame.
    static constexpr float kBarHalfWidth = 250.0f;
    static constexpr float kBarInnerMargin = 10.0f;
    // A name too long for the room left in the bar is drawn smaller, down to
    // this share of the message's scale, and past that cut with "...".
    static constexpr float kMinNameScaleShare = 0.75f;

    // The name as it fits `room` wide: its scale (at most `scale`, at least
    // kMinNameScaleShare of it) and its text, cut at a character's start
    // with "..." when even the smallest scale is too wide. `measure` gives a
    // text's width at a scale (false when it cannot).
    using MeasureText = bool (*)(const char* text, float scale, float& width);
    static void FitName(const char* name, float room, float scale, MeasureText measure, float& fittedScale,
                        KyStringFixed<64>& fitted);

    KyNotificationMenu(KyGameUserManagerBase* users, KyGameSessionManagerBase* sessions,
                       const KyNotificationRecord& record, float width, float height);
    ~KyNotificationMenu() override;

    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    void OnExit(const char* nextState) override;
    void OnDestroy() override;

    bool IsFinished() const { return m_finished != 0; }
    const KyNotificationRecord& GetRecord() const { return m_record; }
    KyMenuItemImage* GetBanner() const { return m_banner; }
    KyMenuItemMarqueeLabel* GetNameLabel() const { return m_nameLabel; }

private:
    void Release();
    // Puts the name's label at the sliding banner's name box, past the end
    // of the message (see Tick).
    void PlaceName(KyMovieClipObject* clip);

    KyGameSessionManagerBase* m_sessions;
    KyNotificationRecord m_record;
    uint8_t m_finished = 0;
    KyMultiLineScreenFontRenderDelegate* m_message = nullptr;
    KyDisplayNodeRenderDelegate* m_nameDelegate = nullptr;
    KyMenuItemImage* m_banner = nullptr;
    KyMenuItemMarqueeLabel* m_nameLabel = nullptr;
    // The message's drawn width, measured once the font is there (< 0 until then).
    float m_messageWidth = -1.0f;
    // The name's box: as wide as the bar leaves right of its start, fitted
    // once the message is measured (< 0 until then).
    float m_nameRoom = -1.0f;
};

// The game's banners, one at a time in arrival order: only the front banner
// is ticked and drawn; it goes once finished and the next one starts. A
// banner enters when it is pushed, so that its sound plays then.
class KyNotificationQueue
{
public:
    KyNotificationQueue(KyGameUserManagerBase* users, KyGameSessionManagerBase* sessions)
        : m_users(users), m_sessions(sessions)
    {
    }
    ~KyNotificationQueue() { Clear(); }
    KyNotificationQueue(const KyNotificationQueue&) = delete;
    KyNotificationQueue& operator=(const KyNotificationQueue&) = delete;

    void Push(const KyNotificationRecord& record);
    void Tick(float dt);
    void Render(KyRenderer* renderer, KyRenderContext* context);
    // Every banner goes (the return to the front end).
    void Clear();

    uint32_t GetCount() const { return m_count; }
    KyNotificationMenu* GetFront() const { return m_banners.empty() ? nullptr : m_banners.front(); }
    const std::list<KyNotificationMenu*>& GetBanners() const { return m_banners; }

private:
    KyGameUserManagerBase* m_users;
    KyGameSessionManagerBase* m_sessions;
    std::list<KyNotificationMenu*> m_banners;
    uint32_t m_count = 0;
};
