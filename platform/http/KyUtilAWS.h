#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct KyS3Settings;

// Signing of object-store requests with the published "AWS4-HMAC-SHA256"
// scheme (signature version 4).
namespace KyUtilAWS
{
constexpr int32_t kMethodGet = 0;
constexpr int32_t kMethodPut = 1;

// The request path of an object: "/<bucket>/<key>", or "/<key>" when the
// bucket is carried by the host name. Every byte of the bucket and key but
// letters, digits, "-", ".", "_", "~" and the key's "/" is percent-encoded,
// so the path sent is the path signed.
std::string BuildS3Path(const char* bucket, const char* key);

// The RFC 1123 date text of a request ("Tue, 15 Dec 2026 06:30:00 GMT") as
// the eight-digit date stamp and the ISO 8601 basic request time
// ("20261215T063000Z"); false when the text is not such a date.
bool ReadRequestDate(const char* date, std::string& stamp, std::string& requestTime);

// Fills the Authorization value and the payload hash (64 lower-case hex
// digits) of a GET (no body) or a PUT sent to the path with the Date header's
// text; the content type may be null. The signed headers are host and
// x-amz-content-sha256, and content-type for a PUT that has one; the string to
// sign carries the request time read from the date. False, with the outputs
// untouched, for another method or a date that cannot be read.
bool GetS3AuthorizationHeaderV4(const KyS3Settings& settings, int32_t method, const char* contentType,
                                const char* date, const char* path, const void* body, size_t bodyLength,
                                std::string& authorization, std::string& payloadHash);
}  // namespace KyUtilAWS

class PlatformHttpRequest;

namespace KyUtilAWS
{
// Builds, signs and sends a GET or PUT of the object under key at the
// settings' endpoint, then clears the settings' secret (a record is filled
// again before each request). The body stays the caller's until the request
// is idle. Null, after a log line under the caller's function name, when
// there is no date, no bucket or endpoint, or the request could not be made.
PlatformHttpRequest* CreateAndSendS3Request(KyS3Settings& settings, int32_t method, const char* key,
                                            const char* contentType, const void* body, int32_t bodyLength,
                                            const char* function);
}  // namespace KyUtilAWS
