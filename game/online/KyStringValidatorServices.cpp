/*
 * Connects text validation to the platform's filter from two sides: a factory for the background
 * filter jobs, and an adapter that gives the user manager's requests a simpler completion. The
 * adapter parks the caller's completion, object and context in a heap record and passes its
 * address as the validator's context value.
 */
#include "game/online/KyStringValidatorServices.h"

#include "game/online/PlatformStringValidatorOperation.h"

namespace
{
// What a request of the user manager waits for; owned by the validator's
// request until its one answer.
struct KyGameStringValidatorRequest
{
    IKyStringValidator::Completion m_completion;
    void* m_object;
    int64_t m_context;
};
}  // namespace

KyAsyncResourceCreator::ResourceCreator* KyStringFilterJobs::CreateJob(int32_t handle, int32_t kind,
                                                                       uint64_t sourceId, const char* text,
                                                                       Completion completion, void* object)
{
    // The caller receives the new job through a raw pointer; this class keeps no reference to it.
    return new PlatformStringValidatorOperation(handle, kind, sourceId, text, completion, object, 0, m_filter);
}

int32_t KyGameStringValidator::Request(int32_t kind, uint64_t sourceId, const char* text, Completion completion,
                                       void* object, int64_t context)
{
    // Without a validator the completion is never called; 0 is the sole sign of it.
    if (m_validator == nullptr)
        return 0;
    KyGameStringValidatorRequest* request = new KyGameStringValidatorRequest{completion, object, context};
    return int32_t(m_validator->RequestValidate(kind, sourceId, text, this, &Answered,
                                                int64_t(reinterpret_cast<intptr_t>(request))));
}

void KyGameStringValidator::Answered(void*, uint32_t handle, int32_t result, const char* text, int64_t context)
{
    KyGameStringValidatorRequest* request = reinterpret_cast<KyGameStringValidatorRequest*>(intptr_t(context));
    if (request == nullptr)
        return;
    if (request->m_completion != nullptr)
        request->m_completion(request->m_object, int32_t(handle), result != KyStringValidator::kResultSuccess, text,
                              request->m_context);
    // Freed after the completion, whose arguments are read from it; a second answer with the same
    // context would touch freed memory.
    delete request;
}
