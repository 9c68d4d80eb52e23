#include "game/flow/KyGameErrorHandler.h"

void KyGameErrorHandler::MakeSignedOutRequest(KyGameUserBase* user, bool signInAtOnce)
{
    Request request;
    request.m_type = kRequestSignedOut;
    request.m_inputMode = kInputModeUser;
    request.m_user = user;
    request.m_signInAtOnce = signInAtOnce;
    m_requests.push_back(request);
}

void KyGameErrorHandler::MakeControllerRemovedRequest(KyGameUserBase* user, KyInputDevice* device, int32_t flag)
{
    Request request;
    request.m_type = kRequestControllerRemoved;
    request.m_inputMode = kInputModeUser;
    request.m_user = user;
    request.m_device = device;
    request.m_flag = flag;
    m_requests.push_back(request);
}

void KyGameErrorHandler::DismissHighPriorityPrompt(int32_t) { ++m_dismissCount; }

void KyGameErrorHandler::Update(float) {}
