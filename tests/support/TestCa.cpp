/*
 * Makes a self-signed CA and a server certificate signed by it, both with fresh P-256 keys, and
 * writes the CA certificate to a temporary PEM file. The CA must come first, because its name, key
 * and key identifier go into the server certificate. The object owns keys, certificates and
 * folder, so the pointers it hands out are valid only while it lives.
 */
#include "support/TestCa.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

namespace testsupport {

namespace {

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension)
        throw std::runtime_error("test certificate extension");
    X509_add_ext(cert, extension, -1);
    // X509_add_ext stored a copy, so this one is still ours to free.
    X509_EXTENSION_free(extension);
}

X509* MakeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial) {
    X509* cert = X509_new();
    // The field counts from zero: 2 means X.509 version 3, which extensions require.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    // Starts an hour back to tolerate clock differences, and ends seven days from now.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 7L * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // Without an issuer the certificate names itself as issuer and is signed with its own key.
    X509* signer = issuer ? issuer : cert;
    X509_set_issuer_name(cert, X509_get_subject_name(signer));
    if (!issuer) {
        AddExtension(cert, cert, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign");
        AddExtension(cert, cert, NID_subject_key_identifier, "hash");
    } else {
        AddExtension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(cert, signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost,DNS:*.test");
        AddExtension(cert, signer, NID_ext_key_usage, "serverAuth");
        // Copied from the issuer's subject key identifier, so the CA must already carry that
        // extension.
        AddExtension(cert, signer, NID_authority_key_identifier, "keyid");
    }
    // Signing comes last because the signature covers the fields and extensions set above.
    if (X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256()) == 0)
        throw std::runtime_error("test certificate signature");
    return cert;
}

} // namespace

TestCa::TestCa() {
    m_caKey = EVP_EC_gen("P-256");
    m_serverKey = EVP_EC_gen("P-256");
    if (!m_caKey || !m_serverKey)
        throw std::runtime_error("test key generation");
    m_caCert = MakeCertificate(m_caKey, "Launcher Test CA", nullptr, nullptr, 1);
    m_serverCert = MakeCertificate(m_serverKey, "127.0.0.1", m_caCert, m_caKey, 2);
    m_caFile = m_dir / "ca.pem";
    FILE* file = std::fopen(m_caFile.c_str(), "wb");
    if (!file || PEM_write_X509(file, m_caCert) != 1)
        throw std::runtime_error("test CA file");
    std::fclose(file);
}

TestCa::~TestCa() {
    X509_free(m_serverCert);
    X509_free(m_caCert);
    EVP_PKEY_free(m_serverKey);
    EVP_PKEY_free(m_caKey);
}

const TestCa& SharedTestCa() {
    // Built on the first call and destroyed at program exit, which also removes the PEM file.
    static TestCa ca;
    return ca;
}

} // namespace testsupport
