/*
 * Holds the registered read and upload endpoints for the whole process and copies complete records
 * in and out under one mutex, so clearing the secret in a caller's copy leaves the registered
 * record usable for the next request.
 */
#include "platform/http/KyS3Settings.h"

#include <mutex>

namespace
{
std::mutex s_s3SettingsLock;
KyS3Settings s_s3ReadEndpoint;
KyS3Settings s_s3UploadEndpoint;
}  // namespace

void KyS3Settings::InitReadEndpoint(KyS3Settings& settings)
{
    std::lock_guard<std::mutex> guard(s_s3SettingsLock);
    settings = s_s3ReadEndpoint;
}

void KyS3Settings::InitUploadEndpoint(KyS3Settings& settings)
{
    std::lock_guard<std::mutex> guard(s_s3SettingsLock);
    settings = s_s3UploadEndpoint;
}

void KyS3Settings::SetReadEndpoint(const KyS3Settings& settings)
{
    std::lock_guard<std::mutex> guard(s_s3SettingsLock);
    s_s3ReadEndpoint = settings;
}

void KyS3Settings::SetUploadEndpoint(const KyS3Settings& settings)
{
    std::lock_guard<std::mutex> guard(s_s3SettingsLock);
    s_s3UploadEndpoint = settings;
}
