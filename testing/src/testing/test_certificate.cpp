/*
 * Builds a certificate with OpenSSL on a fresh P-256 key, signs it with that same key and hands it
 * to Qt as PEM text through memory, so no file is involved.
 */
#include "testing/test_certificate.h"

#include <QSslConfiguration>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace kestro::testing {

TestCertificate::TestCertificate()
{
    _key = EVP_EC_gen("P-256");
    _x509 = X509_new();
    if (!_key || !_x509)
        throw std::runtime_error("cannot make a test certificate");
    // The stored number counts from zero: 2 means X.509 version 3, which extensions require.
    X509_set_version(_x509, 2);
    // Every certificate of the process is its own issuer: a distinct serial and name keep them apart.
    static long serial = 0;
    ASN1_INTEGER_set(X509_get_serialNumber(_x509), ++serial);
    // Valid from an hour ago, so a slightly different clock does no harm, until a day from now.
    X509_gmtime_adj(X509_getm_notBefore(_x509), -3600);
    X509_gmtime_adj(X509_getm_notAfter(_x509), 24 * 3600);
    X509_set_pubkey(_x509, _key);
    X509_NAME *name = X509_get_subject_name(_x509);
    const QByteArray commonName = "Kestro test " + QByteArray::number(qint64(serial));
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(commonName.constData()),
                               -1, -1, 0);
    // Copies the name, so it must come after the CN entry is added.
    X509_set_issuer_name(_x509, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, _x509, _x509, nullptr, nullptr, 0);
    // Clients compare an IP address with the subject alternative name, not with the CN. CA:TRUE
    // lets the certificate act as its own issuer when it is added as an authority.
    for (const auto &[nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                                     std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        // Adds a copy, so the extension made here still has to be freed.
        X509_add_ext(_x509, extension, -1);
        X509_EXTENSION_free(extension);
    }
    // The signature covers all the fields above, so signing comes last.
    if (X509_sign(_x509, _key, EVP_sha256()) == 0)
        throw std::runtime_error("cannot sign the test certificate");
}

TestCertificate::~TestCertificate()
{
    X509_free(_x509);
    EVP_PKEY_free(_key);
}

QSslCertificate TestCertificate::certificate() const
{
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, _x509);
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // Copies the bytes, which belong to the BIO and go with it.
    const QByteArray pem(data, size);
    BIO_free(bio);
    return QSslCertificate(pem, QSsl::Pem);
}

void TestCertificate::trustForThisProcess() const
{
    // This is a copy, which takes effect only once set back, and then for new connections.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificate(certificate());
    QSslConfiguration::setDefaultConfiguration(configuration);
}

} // namespace kestro::testing
