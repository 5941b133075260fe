/*
 * Builds a throwaway certificate authority with OpenSSL and issues server certificates that are
 * either valid or flawed in one chosen way, written as PEM files into a folder. The constructor
 * makes two self-signed authorities, writes the main one, a copy of it that refuses server
 * authentication, and two revocation lists for serial 0x1007, one from each authority. Issue makes
 * a fresh key and certificate for a kind and answers the paths of its certificate and key files.
 * Each kind gets its own serial, so a revocation hits only the Revoked one.
 */
#include "support/TestCertificates.h"

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Seconds in a day, since X509_gmtime_adj takes offsets in seconds.
constexpr long OneDay = 24L * 60L * 60L;
// Serial of the Revoked kind; both revocation lists name it, but only the main authority's list is
// signed by its issuer.
constexpr long RevokedSerial = 0x1007;

using TKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using TCert = std::unique_ptr<X509, decltype(&X509_free)>;
using TCrl = std::unique_ptr<X509_CRL, decltype(&X509_CRL_free)>;

TKey NewKey()
{
    return TKey(EVP_EC_gen("P-256"), &EVP_PKEY_free);
}

// The extension is built from its text form, with issuer and subject in the context. The ASSERT
// ends only this helper, not the test.
void AddExtension(X509* cert, X509* issuer, const char* name, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_nconf(nullptr, &context, name, value);
    ASSERT_NE(extension, nullptr) << value;
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    AddExtension(cert, issuer, OBJ_nid2sn(nid), value);
}

void SetName(X509_NAME* name, const char* commonName)
{
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
}

struct TCertRequest
{
    const char* Subject;
    long Serial;
    long StartDays = -1;
    long EndDays = 30;
    bool Authority = false;
    const char* AltNames = "IP:127.0.0.1,DNS:localhost";
    const char* Usage = "serverAuth";
    bool UnknownCriticalExtension = false;
};

TCert MakeCert(const TCertRequest& request, EVP_PKEY* key, X509* issuer, EVP_PKEY* signer)
{
    TCert cert(X509_new(), &X509_free);
    // Version value 2 means X.509 v3, which extensions require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), request.Serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), request.StartDays * OneDay);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), request.EndDays * OneDay);
    SetName(X509_get_subject_name(cert.get()), request.Subject);
    // Without an issuer, the certificate is self-signed, so its issuer name is its own subject.
    X509_set_issuer_name(cert.get(), X509_get_subject_name(issuer ? issuer : cert.get()));
    X509_set_pubkey(cert.get(), key);
    X509* issuerCert = issuer ? issuer : cert.get();
    // An authority may sign certificates and revocation lists; a leaf is limited to signatures,
    // the requested usage and the alternative names.
    if (request.Authority) {
        AddExtension(cert.get(), issuerCert, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(cert.get(), issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExtension(cert.get(), issuerCert, NID_basic_constraints, "CA:FALSE");
        AddExtension(cert.get(), issuerCert, NID_key_usage, "critical,digitalSignature");
        AddExtension(cert.get(), issuerCert, NID_ext_key_usage, request.Usage);
        AddExtension(cert.get(), issuerCert, NID_subject_alt_name, request.AltNames);
    }
    // A critical extension with an unregistered identifier, which a verifier must reject because
    // it cannot understand it.
    if (request.UnknownCriticalExtension)
        AddExtension(cert.get(), issuerCert, "1.3.6.1.4.1.55555.1", "critical,DER:0500");
    X509_sign(cert.get(), signer, EVP_sha256());
    return cert;
}

TCrl MakeCrl(X509* issuer, EVP_PKEY* signer, long revokedSerial)
{
    TCrl crl(X509_CRL_new(), &X509_CRL_free);
    // Version value 1 means a v2 revocation list.
    X509_CRL_set_version(crl.get(), 1);
    X509_CRL_set_issuer_name(crl.get(), X509_get_subject_name(issuer));
    // The list has been in force since yesterday and stays current for 30 days.
    ASN1_TIME* now = X509_gmtime_adj(nullptr, -OneDay);
    ASN1_TIME* next = X509_gmtime_adj(nullptr, 30 * OneDay);
    X509_CRL_set1_lastUpdate(crl.get(), now);
    X509_CRL_set1_nextUpdate(crl.get(), next);
    X509_REVOKED* revoked = X509_REVOKED_new();
    ASN1_INTEGER* serial = ASN1_INTEGER_new();
    ASN1_INTEGER_set(serial, revokedSerial);
    X509_REVOKED_set_serialNumber(revoked, serial);
    X509_REVOKED_set_revocationDate(revoked, now);
    X509_CRL_add0_revoked(crl.get(), revoked);
    X509_CRL_sort(crl.get());
    X509_CRL_sign(crl.get(), signer, EVP_sha256());
    // add0 hands revoked over to the list, while the set1 calls and the serial setter keep copies
    // of their own, so these three are freed here.
    ASN1_INTEGER_free(serial);
    ASN1_TIME_free(now);
    ASN1_TIME_free(next);
    return crl;
}

// The PEM writers answer 1 on success. A failure counts as a test failure, but the path is still
// returned.
template <typename TWrite> QString WritePem(const QString& path, TWrite write)
{
    FILE* file = std::fopen(path.toLocal8Bit().constData(), "w");
    EXPECT_NE(file, nullptr) << path.toStdString();
    if (file) {
        EXPECT_EQ(write(file), 1) << path.toStdString();
        std::fclose(file);
    }
    return path;
}

} // namespace

// Both authority keys are made with the object, and their certificates are filled in by TTestPki's
// constructor.
struct TTestPki::TImpl
{
    QString Folder;
    TKey CaKey = NewKey();
    TCert Ca{nullptr, &X509_free};
    TKey OtherCaKey = NewKey();
    TCert OtherCa{nullptr, &X509_free};

    QString Path(const QString& name) const { return Folder + QLatin1Char('/') + name; }
    TServerCert Write(const QString& name, X509* cert, EVP_PKEY* key) const;
    TCert Make(TCertKind kind, EVP_PKEY* key) const;
};

TServerCert TTestPki::TImpl::Write(const QString& name, X509* cert, EVP_PKEY* key) const
{
    TServerCert files;
    files.CertFile = WritePem(Path(name + QStringLiteral(".crt")),
                              [&](FILE* f) { return PEM_write_X509(f, cert); });
    files.KeyFile = WritePem(Path(name + QStringLiteral(".key")), [&](FILE* f) {
        return PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    });
    return files;
}

TCert TTestPki::TImpl::Make(TCertKind kind, EVP_PKEY* key) const
{
    switch (kind) {
    case TCertKind::Good:
        return MakeCert({"127.0.0.1", 0x1001}, key, Ca.get(), CaKey.get());
    case TCertKind::SelfSigned:
        return MakeCert({"127.0.0.1", 0x1002}, key, nullptr, key);
    case TCertKind::UnknownAuthority:
        return MakeCert({"127.0.0.1", 0x1003}, key, OtherCa.get(), OtherCaKey.get());
    case TCertKind::Expired:
        // Valid from 30 days ago until yesterday, so the certificate has already expired.
        return MakeCert({"127.0.0.1", 0x1004, -30, -1}, key, Ca.get(), CaKey.get());
    case TCertKind::OtherHost: {
        TCertRequest request{"www.example.invalid", 0x1005};
        request.AltNames = "DNS:www.example.invalid";
        return MakeCert(request, key, Ca.get(), CaKey.get());
    }
    case TCertKind::WrongUsage: {
        TCertRequest request{"127.0.0.1", 0x1006};
        request.Usage = "clientAuth";
        return MakeCert(request, key, Ca.get(), CaKey.get());
    }
    case TCertKind::Unreadable: {
        TCertRequest request{"127.0.0.1", 0x1008};
        request.UnknownCriticalExtension = true;
        return MakeCert(request, key, Ca.get(), CaKey.get());
    }
    case TCertKind::Revoked:
        return MakeCert({"127.0.0.1", RevokedSerial}, key, Ca.get(), CaKey.get());
    }
    // Reached only for a value outside the enumeration, and answers an empty certificate.
    return TCert(nullptr, &X509_free);
}

TTestPki::TTestPki(const QString& folder) : FImpl(std::make_unique<TImpl>())
{
    FImpl->Folder = folder;
    // Serial 1, valid from yesterday for a year, marked as an authority and signed with its own
    // key.
    TCertRequest authority{"Covastro Test CA", 1, -1, 365, true};
    FImpl->Ca = MakeCert(authority, FImpl->CaKey.get(), nullptr, FImpl->CaKey.get());
    TCertRequest other{"Covastro Other CA", 2, -1, 365, true};
    FImpl->OtherCa = MakeCert(other, FImpl->OtherCaKey.get(), nullptr, FImpl->OtherCaKey.get());
    X509* ca = FImpl->Ca.get();
    WritePem(CaFile(), [&](FILE* f) { return PEM_write_X509(f, ca); });

    // A copy of the authority that carries a rejection of server authentication in its auxiliary
    // trust data. PEM_write_X509_AUX keeps that data, which a plain certificate write would drop.
    TCert refused(X509_dup(ca), &X509_free);
    X509_add1_reject_object(refused.get(), OBJ_nid2obj(NID_server_auth));
    WritePem(RefusingCaFile(), [&](FILE* f) { return PEM_write_X509_AUX(f, refused.get()); });

    TCrl crl = MakeCrl(ca, FImpl->CaKey.get(), RevokedSerial);
    WritePem(RevocationList(), [&](FILE* f) { return PEM_write_X509_CRL(f, crl.get()); });
    // Same serial, but issued and signed by the other authority, so it must not count against
    // certificates from the main one.
    TCrl foreign = MakeCrl(FImpl->OtherCa.get(), FImpl->OtherCaKey.get(), RevokedSerial);
    WritePem(ForeignRevocationList(),
             [&](FILE* f) { return PEM_write_X509_CRL(f, foreign.get()); });
}

TTestPki::~TTestPki() = default;

TServerCert TTestPki::Issue(TCertKind kind) const
{
    // Every call makes a fresh key, even for a kind issued before.
    TKey key = NewKey();
    TCert cert = FImpl->Make(kind, key.get());
    // File names come from the kind's number, so issuing the same kind twice overwrites the
    // earlier files.
    return FImpl->Write(QStringLiteral("server-%1").arg(int(kind)), cert.get(), key.get());
}

QString TTestPki::CaFile() const
{
    return FImpl->Path(QStringLiteral("ca.pem"));
}

QString TTestPki::RefusingCaFile() const
{
    return FImpl->Path(QStringLiteral("ca-refused.pem"));
}

QString TTestPki::RevocationList() const
{
    return FImpl->Path(QStringLiteral("ca.crl"));
}

QString TTestPki::ForeignRevocationList() const
{
    return FImpl->Path(QStringLiteral("other.crl"));
}
