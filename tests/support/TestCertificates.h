// Certificates made at test time: a test authority, faulty server certificates, revocation lists.
#pragma once

#include <QString>

#include <memory>

enum class TCertKind
{
    Good,             // from the test authority, for 127.0.0.1 and localhost
    SelfSigned,       // signed by its own key
    UnknownAuthority, // from an authority nobody trusts
    Expired,          // from the test authority, ended yesterday
    OtherHost,        // from the test authority, for another host name
    WrongUsage,       // from the test authority, for client use only
    Unreadable,       // from the test authority, with a critical extension nobody knows
    Revoked,          // from the test authority, listed in its revocation list
};

struct TServerCert
{
    QString CertFile;
    QString KeyFile;
};

class TTestPki
{
public:
    // Writes every file into folder.
    explicit TTestPki(const QString& folder);
    ~TTestPki();

    TServerCert Issue(TCertKind kind) const;
    // The test authority in PEM.
    QString CaFile() const;
    // The same authority, marked as refused for server certificates.
    QString RefusingCaFile() const;
    // The test authority's list, which names the Revoked certificate.
    QString RevocationList() const;
    // A list from another authority, useless for checking the test authority's certificates.
    QString ForeignRevocationList() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
