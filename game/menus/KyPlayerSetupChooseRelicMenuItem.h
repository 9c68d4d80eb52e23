#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyCallbackList.h"
#include "engine/core/KySmartPointer.h"
#include "engine/core/KyStringFixed.h"
#include "engine/ui/KyMenuItem.h"
#include "game/profile/KyInventoryItem.h"

class KyGameUserManagerBase;
class KyMenuItemImage;
class KyMenuItemVideo;
class KyReadyButtonMenuItem;
class KyRelicLibrary;
class KyScreenFontRenderDelegate;

// The reward chooser of a player setup panel in its relic choice: up to four
// choices on the card "ui.relicchooser", the offered relics first and bonus
// items after them. Each slot ("relic0" to "relic3") shows its reward's icon
// and name and is marked while highlighted; three text lines explain the
// offer, the highlighted relic's preview video plays at "video", and the
// ready button ("ready" with its caption at "continuetxt"; shown only for a
// local user) shows what the screen's ready timer knows. Navigation moves the highlight; a tap on a slot chooses
// it (the chosen event). Accept and back are left to the owner. Game thread only.
class KyPlayerSetupChooseRelicMenuItem : public KyMenuItem
{
public:
    static constexpr const char* kCardClip = "ui.relicchooser";
    static constexpr int32_t kSlotCount = 4;
    static constexpr uint32_t kNoRelic = 0xFFFFFFFFu;
    static constexpr float kVideoWidth = 240.0f;
    static constexpr float kVideoHeight = 135.0f;
    // Half the side of a slot's hit box (its 68-unit square shrunk by 8 on every side).
    static constexpr float kSlotHitHalf = 26.0f;

    KyPlayerSetupChooseRelicMenuItem(KyGameUserManagerBase* users, const KyRelicLibrary* relics);
    ~KyPlayerSetupChooseRelicMenuItem() override;
    void Destroy() override;
    void Tick(float dt) override;

    void SetUser(int32_t user);
    int32_t GetUser() const { return m_user; }
    void SetRelicIds(const std::vector<uint32_t>& ids);
    void SetBonusItems(const std::vector<KyInventoryItem>& items);
    const std::vector<uint32_t>& GetRelicIds() const { return m_relicIds; }
    // Kept for the owner; not shown.
    void SetOwnerText(const char* text) { m_ownerText = text; }
    // Highlights the relic when it is offered in slots 0-3.
    bool SelectRelic(uint32_t relicId);
    // The highlighted relic, kNoRelic when the highlight is on a bonus item.
    uint32_t GetSelectedRelicId() const;
    // The highlighted bonus item, null on a relic.
    const KyInventoryItem* GetSelectedBonusItem() const;
    int32_t GetSelectionIndex() const { return m_selected; }
    // 0-3 within the choices; others are ignored.
    void SetSelectionIndex(int32_t index);
    int32_t GetChoiceCount() const { return int32_t(m_relicIds.size() + m_bonusItems.size()); }

    // Right (3) and left (2) move cyclically over the choices; true always.
    bool OnNavigate(int32_t user, int32_t direction) override;
    // The slot under a point in menu coordinates, -1 none.
    int32_t SlotAt(const Math::KyVector2& point) const;
    bool HitTestPointer(const Math::KyVector2& point) override;
    // A tap on a slot selects it and raises the chosen event.
    bool TapAt(const Math::KyVector2& point);
    bool OnGestureTapLeft(int32_t user, const KyInputEvent& event) override;
    KyCallbackList<>& GetChosenEvent() { return m_chosen; }

    void SetReadyButton(bool shown, bool ready);
    bool IsReadyButtonShown() const { return m_readyShown; }
    bool IsReadyButtonReady() const { return m_ready; }
    KyReadyButtonMenuItem* GetReadyButton() const { return m_readyButton.Get(); }

    // The text ids the three lines show now (empty: hidden).
    const char* GetLine0Key() const { return m_line0Key; }
    const char* GetPromptKey() const { return m_promptKey; }
    bool IsLine2Shown() const { return m_line2Shown; }
    KyMenuItemVideo* GetVideo() const { return m_video.Get(); }
    uint32_t GetVideoRelicId() const { return m_videoRelic; }
    KyMenuItemImage* GetCard() const { return m_card.Get(); }
    // Brings the slots, texts and video up to date (also each tick).
    void UpdateDisplay();

private:
    void UpdateLabels();
    void CreateVideo(const char* name);
    void DestroyVideo();
    void ReleaseTexts();
    const char* ChoiceName(int32_t slot) const;

    KyCallbackList<> m_chosen;
    KyGameUserManagerBase* m_users = nullptr;
    const KyRelicLibrary* m_relics = nullptr;
    KySmartPointer<KyMenuItemImage> m_card;
    KySmartPointer<KyMenuItemVideo> m_video;
    KySmartPointer<KyReadyButtonMenuItem> m_readyButton;
    KyScreenFontRenderDelegate* m_line0 = nullptr;
    KyScreenFontRenderDelegate* m_prompt = nullptr;
    KyScreenFontRenderDelegate* m_line2 = nullptr;
    KyScreenFontRenderDelegate* m_name = nullptr;
    KyScreenFontRenderDelegate* m_slotNames[kSlotCount] = {};
    std::vector<uint32_t> m_relicIds;
    std::vector<KyInventoryItem> m_bonusItems;
    KyStringFixed<64> m_ownerText;
    const char* m_line0Key = "";
    const char* m_promptKey = "";
    uint32_t m_videoRelic = kNoRelic;
    int32_t m_user = -1;
    int32_t m_selected = 0;
    bool m_line2Flag = false;
    bool m_line2Shown = false;
    bool m_readyShown = false;
    bool m_ready = false;
};
