#pragma once

#include <cstdint>

#include "engine/ui/KyStringValidator.h"
#include "game/online/IKyUserLabelValidation.h"

class ISteamUtils;

// The filter jobs of the menus' string validator: each text goes through the
// platform's text filter (PlatformStringValidatorOperation).
class KyStringFilterJobs : public IKyStringFilterJobs
{
public:
    // filter: the platform's unless one is given (tests).
    explicit KyStringFilterJobs(ISteamUtils* filter = nullptr) : m_filter(filter) {}
    KyAsyncResourceCreator::ResourceCreator* CreateJob(int32_t handle, int32_t kind, uint64_t sourceId,
                                                       const char* text, Completion completion,
                                                       void* object) override;

private:
    ISteamUtils* m_filter;
};

// The user manager's view of the string validator: a request's completion
// reports failure for a failed or cancelled validation.
class KyGameStringValidator : public IKyStringValidator
{
public:
    explicit KyGameStringValidator(KyStringValidator* validator) : m_validator(validator) {}
    int32_t Request(int32_t kind, uint64_t sourceId, const char* text, Completion completion, void* object,
                    int64_t context) override;

private:
    static void Answered(void* self, uint32_t handle, int32_t result, const char* text, int64_t context);

    KyStringValidator* m_validator;
};
