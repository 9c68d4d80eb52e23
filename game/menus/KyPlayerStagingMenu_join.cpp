// The staging screen's empty panels: how a second person at this machine
// joins. A pad that no seated user holds shows its accept glyph with "Press
// to join" (a press on an unassigned pad seats its person); a pad that the
// keyboard's user holds shows the keyboard's join key (its question hands
// the pad pressed next to the new person); without a pad the panel says
// that a second player needs a controller of his own, since the keyboard and
// the mouse belong to the keyboard's user.
#include "game/menus/KyPlayerStagingMenu.h"

#include <cstdint>

#include "engine/core/KyHash.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/input/KyInputDevice.h"
#include "engine/input/KyInputDeviceData.h"
#include "engine/input/PlatformInputDeviceManager.h"
#include "engine/ui/KyButtonHelp.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuManager.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/online/IKyGameFlow.h"
#include "game/online/PlatformUser.h"
#include "game/profile/KyGameUserJoinMonitor.h"

namespace
{
constexpr uint32_t kJoinAction = KyHash::Compute("MenuSelect");
constexpr uint32_t kJoinKeyAction = KyHash::Compute("MenuJoinGame");
constexpr uint32_t kJoinOutlineColour = 0x202020FFu;
constexpr float kJoinOutlineWidth = 0.25f;
constexpr float kJoinHelpScale = 0.6f;
// The join line's widest size before its scale (180 drawn): from the label's
// start beside the glyph, it ends inside the panel, and the last panel's
// inside the view, in the longest languages too.
constexpr float kJoinLabelWidth = 300.0f;
constexpr float kNeedsPadScale = 0.55f;
// The lines' widest size at their scale: inside the panel's width.
constexpr float kNeedsPadWidth = 440.0f;
constexpr float kNeedsPadLineGap = 30.0f;
// From the panel's placement (the middle of the card it would show) to the
// glyph, so that the glyph and its label stand about the middle.
constexpr float kJoinOffsetX = -70.0f;
constexpr float kJoinOffsetY = 0.0f;

// The pads' accept button (the bottom face: A on most pads), the one a free
// pad joins with.
constexpr int32_t kPadAcceptButton = kPadButtonFaceBottom;

// The first connected pad's place in the device manager (its kind picks the
// glyph's pictures); -1 without one.
int32_t FirstConnectedPadIndex()
{
    const PlatformInputDeviceManager* devices = PlatformInputDeviceManager::PeekInstance();
    for (int32_t i = 0; devices != nullptr && i < devices->GetDeviceCount(); ++i)
    {
        const KyInputDevice* device = devices->GetDevice(i);
        if (device != nullptr && device->IsConnected() && PlatformUserDeviceInputType(device) == kInputTypePad)
            return i;
    }
    return -1;
}
}  // namespace

KyMenuItemButtonHelp* KyPlayerStagingMenu::GetJoinHelp(int32_t panel) const
{
    return panel >= 0 && panel < kPanelCount ? m_joinHelps[panel] : nullptr;
}

KyMenuItemLabel* KyPlayerStagingMenu::GetNeedsPadLine(int32_t panel, int32_t line) const
{
    return panel >= 0 && panel < kPanelCount && line >= 0 && line < 2 ? m_needsPadLines[panel][line] : nullptr;
}

void KyPlayerStagingMenu::BuildJoinHelps()
{
    static const char* const kNeedsPadKeys[2] = {"ksiPlayerStagingJoinNeedsPad1", "ksiPlayerStagingJoinNeedsPad2"};
    for (int32_t i = 0; i < kPanelCount; ++i)
    {
        float position[3] = {};
        KyGameMenuUtils::GetPlayerSetupClipPosition(i, position);
        auto* help = new KyMenuItemButtonHelp(kJoinAction, 0, nullptr, nullptr);
        help->SetTextKey("ksiPlayerStagingJoin");
        help->SetScale(kJoinHelpScale, kJoinHelpScale);
        help->SetMaxWidth(kJoinLabelWidth);
        if (KyMenuItemLabel* label = help->GetLabel())
            label->SetRenderOverride(kJoinOutlineColour, kJoinOutlineWidth);
        help->Refresh();
        help->SetPosition(position[0] + kJoinOffsetX, position[1] + kJoinOffsetY);
        help->SetVisible(false);
        AddItem(help);
        m_joinHelps[i] = help;
        for (int32_t line = 0; line < 2; ++line)
        {
            auto* label = new KyMenuItemLabel();
            label->SetTextKey(kNeedsPadKeys[line]);
            label->SetScale(kNeedsPadScale, kNeedsPadScale);
            label->SetMaxWidth(kNeedsPadWidth);
            label->SetRenderOverride(kJoinOutlineColour, kJoinOutlineWidth);
            label->Refresh();
            label->SetPosition(position[0], position[1] + kJoinOffsetY + (float(line) - 0.5f) * kNeedsPadLineGap);
            label->SetVisible(false);
            AddItem(label);
            m_needsPadLines[i][line] = label;
        }
    }
}

void KyPlayerStagingMenu::DestroyJoinHelps()
{
    for (int32_t i = 0; i < kPanelCount; ++i)
    {
        if (m_joinHelps[i] != nullptr)
            m_joinHelps[i]->Destroy();
        m_joinHelps[i] = nullptr;
        for (KyMenuItemLabel*& label : m_needsPadLines[i])
        {
            if (label != nullptr)
                label->Destroy();
            label = nullptr;
        }
    }
}

void KyPlayerStagingMenu::UpdateJoinHelps()
{
    IKyGameFlow* flow = IKyGameFlow::Peek();
    const KyGameUserJoinMonitor* joins = flow != nullptr ? flow->GetJoinMonitor() : nullptr;
    const KyGameUserManagerBase* users = GetUserManager();
    // The monitor takes joins once the screen does; then as many empty
    // panels as there are places left show how to take one.
    // (Not under a menu on top of the screen: the join question, a prompt.)
    const KyMenuManager* menus = KyMenuManager::PeekInstance();
    const bool onTop = menus != nullptr && menus->GetTopMenu() == this;
    const bool taking =
        m_active && onTop && !InputBlocked() && joins != nullptr && joins->IsActive() && users != nullptr;
    const uint32_t taken = taking ? joins->CountUsersInUse() + joins->CountRemoteSessionUsers() : 0;
    uint32_t places = taken < uint32_t(kPanelCount) ? uint32_t(kPanelCount) - taken : 0;
    const bool freePad = taking && joins->HasFreePad();
    const bool anyPad = taking && joins->HasConnectedPad();
    for (int32_t i = 0; i < kPanelCount; ++i)
    {
        const bool empty = taking && users->GetActiveGameUser(i) == nullptr && m_panelStates[i] == kPanelEmpty &&
                           joins->IsPanelIdle(i);
        const bool shown = empty && places > 0;
        if (shown)
            --places;
        if (KyMenuItemButtonHelp* help = m_joinHelps[i])
        {
            KyButtonHelp* glyph = help->GetGlyph();
            // A free pad: its accept button, in the pictures of its kind; the
            // keyboard's join key from its binding.
            if (glyph != nullptr && freePad && (!glyph->IsGlyphForced() || glyph->GetBinding().m_padType < 0))
            {
                glyph->SetAction(kJoinAction);
                glyph->SetFamilyMask(KyButtonHelp::kFamilyAll);
                glyph->ForceGlyph(KyButtonHelpBinding::kPadButton, FirstConnectedPadIndex(), kPadAcceptButton);
            }
            else if (glyph != nullptr && !freePad && anyPad &&
                     (glyph->IsGlyphForced() || glyph->GetAction() != kJoinKeyAction))
            {
                glyph->ClearForcedGlyph();
                glyph->SetAction(kJoinKeyAction);
                glyph->SetFamilyMask(KyButtonHelp::kFamilyKeyboard);
            }
            help->SetVisible(shown && anyPad);
        }
        for (KyMenuItemLabel* label : m_needsPadLines[i])
            if (label != nullptr)
                label->SetVisible(shown && !anyPad);
    }
}
