/*
 * Routes pointer samples to an owned list of recognisers kept sorted by descending priority,
 * stopping at the first that consumes one. Window activation arrives through a thunk registered
 * with the engine and gates the samples, while per-frame updates run regardless of it. Mouse
 * messages are packed into a sample and take the same path.
 */
#include "engine/input/KyGestureMgr.h"

#include "engine/core/KyAssert.h"
#include "engine/core/PlatformKyEngine.h"
#include "engine/input/KyGestureRecognizer.h"
#include "engine/input/PlatformGestureData.h"

KyGestureMgr::KyGestureMgr()
{
    if (PlatformKyEngine* engine = dynamic_cast<PlatformKyEngine*>(KyEngine::GetInstance()))
    {
        engine->GetActivationListeners().Add(&ActivateThunk, this);
        m_subscribedEngine = engine;
    }
}

KyGestureMgr::~KyGestureMgr()
{
    // The pointer comparison skips the removal when the engine subscribed to is no longer the
    // current one. The static cast holds because the pointer was stored only after a successful
    // dynamic cast.
    if (m_subscribedEngine != nullptr && m_subscribedEngine == KyEngine::GetInstance())
        static_cast<PlatformKyEngine*>(m_subscribedEngine)->GetActivationListeners().Remove(&ActivateThunk, this);
    for (KyGestureRecognizer* recognizer : m_recognizers)
        delete recognizer;
}

void KyGestureMgr::ActivateThunk(void* self, bool active) { static_cast<KyGestureMgr*>(self)->OnActivate(active); }

void KyGestureMgr::AddRecognizer(KyGestureRecognizer* recognizer)
{
    if (recognizer == nullptr)
        return;
    auto it = m_recognizers.begin();
    // Passing equal priorities keeps insertion order: adding 3 to 5, 3, 1 places it before the 1.
    while (it != m_recognizers.end() && (*it)->GetPriority() >= recognizer->GetPriority())
        ++it;
    m_recognizers.insert(it, recognizer);
}

void KyGestureMgr::ProcessData(const PlatformGestureData& data)
{
    KY_ASSERT_GAME_THREAD();
    if (!m_active)
        return;
    for (KyGestureRecognizer* recognizer : m_recognizers)
    {
        if (recognizer->ProcessData(data))
            break;
    }
}

void KyGestureMgr::Update(float dt)
{
    KY_ASSERT_GAME_THREAD();
    for (KyGestureRecognizer* recognizer : m_recognizers)
        recognizer->Update(dt);
}

void KyGestureMgr::ResetRecognizers()
{
    for (KyGestureRecognizer* recognizer : m_recognizers)
        recognizer->Reset();
}

void KyGestureMgr::OnActivate(bool active)
{
    m_active = active;
    if (!active)
        ResetRecognizers();
}

void KyGestureMgr::OnMouseButton(uint32_t message, uint32_t keyState, float x, float y)
{
    PlatformGestureData data;
    data.SetAction(message, keyState, x, y);
    ProcessData(data);
}
