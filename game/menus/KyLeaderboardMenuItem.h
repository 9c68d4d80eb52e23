#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyCallbackList.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/render/KyRenderContext.h"
#include "engine/ui/KyMenuItem.h"
#include "game/services/KyLeaderboardTransactions.h"

struct KyBounds2D;
class KyGameSessionManagerBase;
class KyGameUserManagerBase;
class KyLeaderboardManager;
class KyStateStack;
class KyStringValidator;

// One leaderboard of the game's web service on the main menu: a header and a
// table of rank and player name on the left, score on the right, clipped to
// an area clip of the menu. It queries the rows itself through the
// leaderboard manager, has every name vetted by the string validator when the
// service asks for it, and draws the rows until it is stopped. Its steps are
// the states "IdleState", "QueryState", "ValidateState", "DisplayState",
// "QueryFailed" and "WaitBeforeRetry" of a private state stack that exists
// only between Start and Stop. A query that fails (offline, no service, a
// refused request) leaves the header and two lines saying that the scores
// need the online service.
class KyLeaderboardMenuItem : public KyMenuItem
{
public:
    static constexpr float kNameColumnWidth = 240.0f;
    static constexpr float kTextScale = 0.5f;
    static constexpr uint32_t kColourQueryingUser = 0xFFFF00FFu;
    static constexpr uint32_t kColourFriend = 0x90FC84FFu;
    static constexpr uint32_t kColourOther = 0xD671FFFFu;
    static constexpr uint32_t kColourHeader = 0xFFFFFFFFu;
    // What a rejected name shows.
    static constexpr const char* kRejectedName = "-";
    // The two lines a table shows when its query found no service to ask
    // ("ksiErrorMustBeOnlineLeaderboards1" and "2").
    static constexpr uint32_t kMustBeOnlineLine1 = 2055;
    static constexpr uint32_t kMustBeOnlineLine2 = 2056;

    // One row as it is drawn: "% 6u %s" (rank, name), its colour and the score.
    struct Row
    {
        char m_left[96] = {};
        char m_score[16] = {};
        uint32_t m_colour = kColourOther;
    };

    class BaseState : public KyBaseEmptyState
    {
    public:
        explicit BaseState(KyLeaderboardMenuItem* owner) : m_owner(owner) {}

    protected:
        KyLeaderboardMenuItem* m_owner;
    };
    class IdleState;
    class QueryState;
    class ValidateState;
    class DisplayState;
    class QueryFailedState;
    class WaitBeforeRetryState;

    KyLeaderboardMenuItem(KyLeaderboardManager* leaderboards, KyGameUserManagerBase* users,
                          KyGameSessionManagerBase* sessions, const char* leaderboardId);
    ~KyLeaderboardMenuItem() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    void Tick(float dt) override;
    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    void Destroy() override;

    // The table's area and the header's place; the header is a localisation
    // string id (-1 none).
    void Setup(const KyMovieClipRef& area, const KyMovieClipRef& header, int32_t headerStringId);
    void SetUser(int32_t user) { m_user = user; }
    int32_t GetUser() const { return m_user; }
    // The names' checker (none: rows that ask for vetting are shown once
    // every name is answered, which never happens; give one).
    void SetStringValidator(KyStringValidator* validator) { m_validator = validator; }
    // Builds the states afresh and queries.
    void Start();
    // Back to idle; the states go.
    void Stop();
    void Reset();

    IBaseState* FindState(const char* name) const;
    void RequestState(const char* name);
    // The top state's name; "" without states.
    const char* GetStateName() const;
    bool IsDisplaying() const;
    // The query failed: the header and the online service's lines are drawn.
    bool IsShowingMustBeOnline() const;
    // The rows the display state holds (empty otherwise).
    const std::vector<KyLeaderboardEntry>& GetShownRows() const;
    const char* GetHeaderKey() const;

    // Called with true when the item shows a result (false for a result that
    // is not a success).
    KyCallbackList<bool>& GetListeners() { return m_listeners; }

    // The row as drawn: the name is taken as text, never as a format, and cut
    // to the row's buffer.
    static Row FormatRow(const KyLeaderboardEntry& entry);
    // The name column's scissor: the current one cut to 240 wide.
    static KyScissorState NameColumnScissor(const KyScissorState& current);

private:
    void BuildStates();
    void DestroyStates();
    void DrawRows(KyRenderer* renderer, KyRenderContext* context, float left, float top, float right);
    void DrawHeader(KyRenderer* renderer, KyRenderContext* context);
    void DrawMustBeOnline(KyRenderer* renderer, KyRenderContext* context, const KyBounds2D& area);

    KyCallbackList<bool> m_listeners;
    KyLeaderboardManager* m_leaderboards;
    KyGameUserManagerBase* m_users;
    KyGameSessionManagerBase* m_sessions;
    KyStringValidator* m_validator = nullptr;
    KyStringFixed<64> m_leaderboardId;
    KyStateStack* m_states = nullptr;
    int32_t m_headerStringId = -1;
    int32_t m_user = -1;
    KyMovieClipRef m_areaClip;
    KyMovieClipRef m_headerClip;
};
