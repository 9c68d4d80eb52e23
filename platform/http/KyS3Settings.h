#pragma once

#include <string>

// Where and as whom an object-store request is made: the store's host for the
// bucket's region, the bucket (path-style addressing), the access key pair and
// the region of the signature scope. Nothing of it is built into the program:
// the deployment's settings register each endpoint at start-up, and a record
// is filled from them right before each request (signing a request clears the
// record's secret). Without registered settings a filled record names no host,
// and the request is not made.
struct KyS3Settings
{
    std::string m_host;
    std::string m_bucket;
    std::string m_accessKeyId;
    std::string m_secretAccessKey;
    std::string m_region;
    // HTTPS; plain HTTP only for a store on this machine (tests).
    bool m_secure = true;

    // The bucket with the remote metrics switch, the average player metrics
    // and the override packages.
    static void InitReadEndpoint(KyS3Settings& settings);
    // The bucket that receives metrics, survey and feedback uploads.
    static void InitUploadEndpoint(KyS3Settings& settings);

    // The deployment's endpoints (an empty record turns an endpoint off).
    static void SetReadEndpoint(const KyS3Settings& settings);
    static void SetUploadEndpoint(const KyS3Settings& settings);
    bool IsConfigured() const { return !m_host.empty(); }
};
