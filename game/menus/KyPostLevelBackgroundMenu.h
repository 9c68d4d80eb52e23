#pragma once

#include <cstdint>

#include "engine/core/KySmartPointer.h"
#include "engine/core/KyStringFixed.h"
#include "engine/ui/KyMenuBase.h"

class IKyMenuSessionLink;
class KyGameUserManagerBase;
class KyMenuItemImage;

// "PostLevelBackgroundMenu": the backdrop of the results screens: the
// background clip ("ui.postgame.bg" unless the level names another) centred
// on the view, and a row of the mission's checkpoint icons above it. It has
// no input; the results screens are pushed over it.
class KyPostLevelBackgroundMenu : public KyMenuBase
{
public:
    using LoadGate = bool (*)(void* owner);
    static constexpr const char* kDefaultClip = "ui.postgame.bg";
    // The file each entry loads and holds until its exit.
    static constexpr const char* kAnimFile = "ui_nodemap";
    static constexpr int32_t kMaxCheckpoints = 32;
    static constexpr float kIconSpacing = 61.6f;
    static constexpr float kIconScale = 0.55f;

    KyPostLevelBackgroundMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link);
    ~KyPostLevelBackgroundMenu() override;

    void ClearCheckpoints() { m_checkpointCount = 0; }
    // The state the level left an objective's slot in, in mission order; at
    // most 32. A won level's row shows the done slots (3, 5), the one still
    // running after the required ones (4) and the others' kinds of 7 and
    // above; the slots never reached (0, 1), the one running (2) and a
    // failed one (6) show nothing.
    void AddCheckpoint(int32_t kind);
    // A lost level's row (for one entry): the slot that was running when it
    // ended (2, 4) and a failed one show failed, with the done ones as they
    // are; without such a slot the row ends in one failed icon of its own.
    void SetLevelFailed(bool failed) { m_levelFailed = failed; }
    static constexpr int32_t kFailedKind = 6;
    int32_t GetCheckpointCount() const { return m_checkpointCount; }
    // The row of icons belongs to the results: a screen pushed over the
    // backdrop that has its own header where the row stands (the metrics)
    // hides it, so that it does not show through. Shown again for each entry.
    void SetCheckpointsShown(bool shown);
    bool AreCheckpointsShown() const { return m_checkpointsShown; }
    // For one entry; empty: the default clip.
    void SetBackgroundClipName(const char* name) { m_backgroundClipName = name != nullptr ? name : ""; }
    // While set and answering false the art is not built.
    void SetLoadGate(void* owner, LoadGate gate)
    {
        m_gateOwner = owner;
        m_gate = gate;
    }
    bool HasLoadGate() const { return m_gate != nullptr; }

    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    void OnExit(const char* nextState) override;
    void OnDestroy() override;

    KyMenuItemImage* GetBackground() const { return m_background.Get(); }
    // True while this entry holds a reference on kAnimFile.
    bool HoldsAnimFile() const { return m_animFileLoaded; }
    int32_t GetIconCount() const { return m_iconCount; }
    KyMenuItemImage* GetIcon(int32_t index) const;

private:
    void BuildArt();
    void TearDown();
    void QueueAnimFileLoad();
    void ReleaseAnimFile();

    int32_t m_checkpoints[kMaxCheckpoints] = {};
    int32_t m_checkpointCount = 0;
    KySmartPointer<KyMenuItemImage> m_background;
    // (A lost level's row may end in one icon more than its slots.)
    KySmartPointer<KyMenuItemImage> m_icons[kMaxCheckpoints + 1];
    int32_t m_iconCount = 0;
    KyStringFixed<64> m_backgroundClipName;
    void* m_gateOwner = nullptr;
    LoadGate m_gate = nullptr;
    bool m_loadPending = false;
    bool m_animFileLoaded = false;
    bool m_levelFailed = false;
    bool m_checkpointsShown = true;
};
