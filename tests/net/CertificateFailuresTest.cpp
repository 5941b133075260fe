/*
 * Checks two things. CertFailureName turns a set of certificate failure bits into a single name.
 * CertFailuresOf builds that set from an OpenSSL verify result, the error text and whether the
 * handshake failed. Each name ends with a space, and a set of zero gives an empty string.
 */
#include "net/CertificateFailures.h"

#include <openssl/x509_vfy.h>

#include <gtest/gtest.h>

TEST(CertFailureName, NamesOnlyTheFirstReasonInTheFixedOrder)
{
    // Each case pairs a reason with one ranked below it, so the first name wins. The ranking
    // tested is revocation failure, invalid, revoked, invalid CA, common name, date, usage,
    // channel error, not accepted.
    const struct
    {
        TCertFailures Failures;
        const char* Name;
    } cases[] = {
        {0, ""},
        {certRevocationFailed | certNotAccepted, "CertRevFailed "},
        {certInvalid | certInvalidCA, "InvalidCert "},
        {certRevoked | certDateInvalid, "CertRevoked "},
        {certInvalidCA | certCommonNameInvalid | certDateInvalid, "InvalidCA "},
        {certCommonNameInvalid | certDateInvalid, "CertCNInvalid "},
        {certDateInvalid | certWrongUsage, "CertDateInvalid "},
        {certWrongUsage | certSecurityChannelError, "CertWrongUsage "},
        {certSecurityChannelError | certNotAccepted, "SecurityChannelError "},
        {certNotAccepted, "CertNotAccepted "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CertFailureName(c.Failures), QString::fromLatin1(c.Name)) << c.Failures;
}

TEST(CertFailuresOf, HostNameMismatchShowsOnlyInTheErrorText)
{
    const QString mismatch = QStringLiteral(
        "SSL: no alternative certificate subject name matches target host name '127.0.0.1'");
    // The host name mismatch is read from the text whatever the verdict, and it adds to a definite
    // verdict such as expiry. With neither a verdict nor text, the result is zero.
    EXPECT_EQ(CertFailuresOf(X509_V_ERR_UNSPECIFIED, mismatch, false), certCommonNameInvalid);
    EXPECT_EQ(CertFailuresOf(X509_V_OK, mismatch, false), certCommonNameInvalid);
    EXPECT_EQ(CertFailuresOf(X509_V_ERR_CERT_HAS_EXPIRED, mismatch, false),
              certCommonNameInvalid | certDateInvalid);
    EXPECT_EQ(CertFailuresOf(X509_V_ERR_UNSPECIFIED, QString(), false), 0u);
    EXPECT_EQ(CertFailuresOf(X509_V_ERR_CERT_SIGNATURE_FAILURE, QString(), false), certInvalid);
}

TEST(CertFailuresOf, HandshakeFailureWithoutVerdictIsAChannelError)
{
    // A failed handshake with no usable verdict becomes the channel error. A definite verdict such
    // as revoked replaces it.
    EXPECT_EQ(CertFailuresOf(X509_V_OK, QStringLiteral("wrong version number"), true),
              certSecurityChannelError);
    EXPECT_EQ(CertFailuresOf(X509_V_ERR_UNSPECIFIED, QString(), true), certSecurityChannelError);
    EXPECT_EQ(CertFailuresOf(X509_V_ERR_CERT_REVOKED, QString(), true), certRevoked);
    // No verdict, no text and no handshake failure give no failure bits.
    EXPECT_EQ(CertFailuresOf(X509_V_OK, QString(), false), 0u);
}
