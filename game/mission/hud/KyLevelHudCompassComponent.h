#pragma once

#include <cfloat>
#include <cstdint>
#include <vector>

#include "engine/core/KyBounds2D.h"
#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "game/mission/hud/KyHudShownFrame.h"
#include "game/mission/hud/KyKeptClipNames.h"

class KyEntity;
class KyGameUserManagerBase;
class KyLevelManager;
struct KyLevelRange;

namespace KyUpdateCompassMessage
{
struct UpdateCompassData;
}

// How the arrows of one list are placed and sized.
struct KyCompassArrowSettings
{
    float borderPixelsHMin = 180.0f;
    float borderPixelsHMax = 180.0f;
    float borderPixelsV = 180.0f;
    float minBorderDistance = 4.0f;
    float maxBorderDistance = 50.0f;
    float minScale = 0.75f;
    float scaleSpan = 0.25f;
    float scaleNearDistance = 4.0f;
    float scaleDistanceSpan = 46.0f;
    bool scaleGrowsWithDistance = true;

    // From the design values: "minscale" at "minscaledistance", "maxscale" at
    // "maxscaledistance" (either distance may be the larger).
    static KyCompassArrowSettings FromDesign(float hMin, float hMax, float v, float minScale, float maxScale,
                                             float minScaleDistance, float maxScaleDistance, float minBorderDistance,
                                             float maxBorderDistance);
};

// One compass arrow: what its target's owner last said about it and where it stands.
struct KyCompassArrow
{
    KyMovieClipHandle clip;  // "hud.compass"
    KyStringFixed<64> label;
    bool active = false;
    int32_t compassMode = 0;  // 0 show, 1 hide, 2 hide on screen, 3 carried object
    bool showNumbers = true;
    bool wrapAround = true;
    // On a level that wraps, the side of the camera (-1 left, 1 right, 0 none
    // yet) whose image of the target the arrow last pointed at.
    int32_t wrapSide = 0;
    bool adaptiveBorder = true;
    float timeSinceReset = 0.0f;
    float fadeDistance = -1.0f;
    float verticalNudge = 0.0f;
    Math::KyVector3 target;
    Math::KyVector3 previous;
    KyBounds2D bounds;
    Math::KyVector3 screenOffset;
    uint32_t palette[2] = {0, 0};
    const void* targetId = nullptr;
    KyMovieClipHandle headClip;
    int32_t playerSlot = -1;
    int32_t headSlot = -1;
    Math::KyVector3 screenPos;
    float distance = 0.0f;
    float smoothedBorder = -1.0f;
    bool onScreen = false;
    bool online = false;
    KyStringFixed<64> labelOverrides[4];
    float borderOverrideH = FLT_MAX;
    float borderOverrideV = FLT_MAX;
    // The arrow clip's children that its every tick sets, found by their kept ids.
    enum
    {
        kNumbersName,
        kOnesName,
        kTensName,
        kHundredsName,
        kHeadName,
        kExtractName,
        kNeedleName,
    };
    KyKeptClipNames childNames{"numbers", "timerones", "timertens", "timerhundreds", "head", "extract", "needle"};
    // The frames the tick last sent the arrow, its numbers and their digits
    // (ones, tens, hundreds) to.
    KyHudShownFrame arrowFrame;
    KyHudShownFrame numbersFrame;
    KyHudShownFrame digitFrames[3];
};

// One arrow as the compass draws it this frame, in the view's pixels (1280 x
// 720 by default, y down): what a person looking at the screen can read off it.
struct KyCompassDrawnArrow
{
    int32_t list = 0;   // 0 a player, 1 an objective, 2 the intel drop-off, 3 the extraction point
    int32_t index = 0;  // within its list
    float x = 0.0f;     // the arrow's centre
    float y = 0.0f;
    bool atEdge = false;  // held at the screen's border; false: over its target, which is on screen
    // The icon its needle shows: "player", "playeronline", "objective",
    // "onscreen", "intel", "extract", "extractbigger" or a sender's own word.
    KyStringFixed<64> icon;
    // The way the arrow points as drawn (its frame's turn), a unit vector in
    // screen pixels: (1, 0) right, (0, 1) down.
    float dirX = 1.0f;
    float dirY = 0.0f;
    int32_t distance = -1;  // the distance readout in whole world units; -1 when none is shown
    float alpha = 1.0f;     // the alpha it is drawn with (0 < alpha <= 1)
};

// The screen-edge compass of a level ("levelhudcompass", on the HUD entity):
// arrows at the players, objectives, intel drop-off and extraction point,
// described by their owners through "UpdateCompass" and placed every tick,
// and the full-screen arrow at the nearest objective on request. The arrow
// clips are not in the display tree: the component ticks and draws them.
// Game thread only; the lock is re-entrant.
class KyLevelHudCompassComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "levelhudcompass";
    static constexpr int32_t kListCount = 4;
    static constexpr int32_t kListSizes[kListCount] = {4, 4, 1, 1};
    static constexpr float kSeparation = 24.0f;
    // Near half a level away both images of a target stand about as far off:
    // the arrow keeps its side until the other image is nearer by this many
    // world units (at most a tenth of the level's width).
    static constexpr float kWrapSideHysteresis = 3.0f;
    // The full-screen reminder plays its animation once; a request within
    // this many seconds of its end is let go.
    static constexpr float kFullScreenRestSeconds = 4.0f;

    explicit KyLevelHudCompassComponent(int32_t priority = 3);
    ~KyLevelHudCompassComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostRender(KyRenderer* renderer, KyRenderContext* context) override;
    void PostInitialize() override;

    // Takes in one arrow description; false for a list or index out of range.
    bool TakeArrow(const KyUpdateCompassMessage::UpdateCompassData& data);
    // The per-tick placement of every arrow.
    void OnPostTick(float dt);

    // The full-screen arrow's direction word for a target offset d.
    static const char* DirectionWord(float dx, float dy, float thresholdDegrees, bool bonusLevel);
    // The arrow's draw alpha for its fade distance, quantised to 1/255.
    static float ArrowAlpha(float fadeDistance, float distance);
    static float ArrowScale(const KyCompassArrowSettings& settings, float distance);

    KyCompassArrow* GetArrow(int32_t list, int32_t index);
    // The arrows drawn this frame, in draw order (lists 0 to 3): those
    // PostRender draws, so an arrow hidden, faded out or given way to another
    // is not among them. Clears out first; the count written.
    size_t GetDrawnArrows(std::vector<KyCompassDrawnArrow>& out) const;
    // The compass on a HUD entity, or on the level's HUD entity; null without one.
    static const KyLevelHudCompassComponent* Find(const KyEntity* hud);
    static const KyLevelHudCompassComponent* FindInLevel(const KyLevelManager* level);
    void SetSettings(int32_t list, const KyCompassArrowSettings& settings) { m_settings[list] = settings; }
    const KyCompassArrowSettings& GetSettings(int32_t list) const { return m_settings[list]; }
    // The extraction arrow's "ready" form: the level's last objective done
    // and the extraction open. The answer about the objectives counts the
    // HUD's icons, which can be fewer than the objectives the level still
    // runs; the extraction opens once its required objectives are done.
    bool IsExtractReady() const { return m_lastObjectiveCompleted && m_extractAvailable; }
    bool IsFullScreenShown() const { return m_fullScreenShown; }
    float GetFullScreenRest() const { return m_fullScreenRest; }
    KyMovieClipObject* GetFullScreenClip() const { return m_fullScreenClip.Get(); }
    void SetBonusLevel(bool bonus) { m_bonusLevel = bonus; }
    // The horizontal range a level wraps over; null: the current level's.
    void SetLevelRange(const KyLevelRange* range) { m_levelRange = range; }
    // A player arrow's head: the player's alien with the equipped hat (hat frame
    // 1 without one); nothing without the game's users.
    void CreateHead(KyCompassArrow& arrow, int32_t playerSlot);

private:
    void BuildLists();
    void ReleaseLists();
    void CreateArrowClip(KyCompassArrow& arrow, bool extractShown, bool showNumbers);
    void PlaceArrow(int32_t list, KyCompassArrow& arrow, float dt, float hb, float vb);
    void SeparateArrows();
    void UpdateFullScreen();
    void Subscribe(bool subscribe);

    mutable KyCriticalSection m_lock;
    KyCompassArrowSettings m_settings[kListCount];
    std::vector<KyCompassArrow>* m_lists = nullptr;
    KyMovieClipHandle m_fullScreenClip;
    bool m_fullScreenShown = false;
    int32_t m_fullScreenList = -1;
    const void* m_fullScreenTargetId = nullptr;
    size_t m_fullScreenIndex = 0;
    float m_fullScreenRest = 0.0f;
    bool m_levelStarted = false;
    bool m_lastObjectiveCompleted = false;
    // Whether the extraction was open at the last tick's end.
    bool m_extractAvailable = false;
    bool m_bonusLevel = false;
    float m_timeSinceLevelStart = 0.0f;
    float m_verticalAngleThreshold = 45.0f;
    const KyLevelRange* m_levelRange = nullptr;
    KyGameUserManagerBase* m_userManager = nullptr;
};
