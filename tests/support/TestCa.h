#pragma once
// A certificate authority made at test time, and a server certificate it signed for 127.0.0.1, localhost and
// every name under ".test". The CA certificate is written as a PEM file that clients trust through a setting.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <filesystem>

#include "support/TempDir.h"

namespace testsupport {

class TestCa {
public:
    TestCa();
    ~TestCa();
    TestCa(const TestCa&) = delete;
    TestCa& operator=(const TestCa&) = delete;

    // The PEM file of the CA certificate.
    const std::filesystem::path& caFile() const { return m_caFile; }
    X509* serverCert() const { return m_serverCert; }
    EVP_PKEY* serverKey() const { return m_serverKey; }

private:
    TempDir m_dir;
    std::filesystem::path m_caFile;
    EVP_PKEY* m_caKey = nullptr;
    X509* m_caCert = nullptr;
    EVP_PKEY* m_serverKey = nullptr;
    X509* m_serverCert = nullptr;
};

// One CA for the whole test program (making keys takes a moment).
const TestCa& SharedTestCa();

} // namespace testsupport
