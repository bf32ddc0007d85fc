#pragma once

#include <QSslCertificate>

#include <memory>

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

namespace kestro::testing {

// A self-signed certificate for 127.0.0.1, made at run time, and its key. trustForThisProcess() adds it
// to Qt's default TLS configuration, so every client of the process accepts the loopback server.
class TestCertificate {
public:
    TestCertificate();
    ~TestCertificate();
    TestCertificate(const TestCertificate &) = delete;
    TestCertificate &operator=(const TestCertificate &) = delete;

    X509 *x509() const { return _x509; }
    EVP_PKEY *key() const { return _key; }
    QSslCertificate certificate() const;
    void trustForThisProcess() const;

private:
    X509 *_x509 = nullptr;
    EVP_PKEY *_key = nullptr;
};

} // namespace kestro::testing
