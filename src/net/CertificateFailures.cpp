/*
 * Turns the TLS layer's verification result and error text into a set of certificate failure bits,
 * and picks the one name a message shows. FromVerifyResult sorts each X509 code into a single bit.
 * CertFailuresOf adds the host-name bit read from the error text, and falls back to the channel
 * bit when a failed handshake gave no other reason. CertFailureName reads the set back in a fixed
 * order.
 */
#include "net/CertificateFailures.h"

#include <openssl/x509_vfy.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <utility>

namespace {

bool IsOneOf(long value, std::initializer_list<long> values)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

// The first group that holds the code decides its one bit, and any code outside every group counts
// as certInvalid.
TCertFailures FromVerifyResult(long result)
{
    // The TLS layer starts from "unspecified" and keeps it when no chain check took place.
    if (result == X509_V_OK || result == X509_V_ERR_UNSPECIFIED)
        return 0;
    // CRL and OCSP errors mean revocation could not be checked, which is kept apart from
    // certRevoked.
    if (IsOneOf(result,
                {X509_V_ERR_UNABLE_TO_GET_CRL, X509_V_ERR_UNABLE_TO_DECRYPT_CRL_SIGNATURE,
                 X509_V_ERR_CRL_SIGNATURE_FAILURE, X509_V_ERR_CRL_NOT_YET_VALID,
                 X509_V_ERR_CRL_HAS_EXPIRED, X509_V_ERR_ERROR_IN_CRL_LAST_UPDATE_FIELD,
                 X509_V_ERR_ERROR_IN_CRL_NEXT_UPDATE_FIELD, X509_V_ERR_UNABLE_TO_GET_CRL_ISSUER,
                 X509_V_ERR_KEYUSAGE_NO_CRL_SIGN, X509_V_ERR_UNHANDLED_CRITICAL_CRL_EXTENSION,
                 X509_V_ERR_DIFFERENT_CRL_SCOPE, X509_V_ERR_CRL_PATH_VALIDATION_ERROR,
                 X509_V_ERR_OCSP_VERIFY_NEEDED, X509_V_ERR_OCSP_VERIFY_FAILED,
                 X509_V_ERR_OCSP_CERT_UNKNOWN}))
        return certRevocationFailed;
    if (result == X509_V_ERR_CERT_REVOKED)
        return certRevoked;
    if (IsOneOf(result,
                {X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT, X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT,
                 X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY,
                 X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE, X509_V_ERR_CERT_UNTRUSTED,
                 X509_V_ERR_INVALID_CA, X509_V_ERR_INVALID_NON_CA}))
        return certInvalidCA;
    if (IsOneOf(result, {X509_V_ERR_HOSTNAME_MISMATCH, X509_V_ERR_IP_ADDRESS_MISMATCH}))
        return certCommonNameInvalid;
    if (IsOneOf(result, {X509_V_ERR_CERT_NOT_YET_VALID, X509_V_ERR_CERT_HAS_EXPIRED}))
        return certDateInvalid;
    if (IsOneOf(result, {X509_V_ERR_INVALID_PURPOSE, X509_V_ERR_KEYUSAGE_NO_CERTSIGN,
                         X509_V_ERR_KEYUSAGE_NO_DIGITAL_SIGNATURE}))
        return certWrongUsage;
    if (result == X509_V_ERR_CERT_REJECTED)
        return certNotAccepted;
    return certInvalid;
}

// The TLS layer's own host check runs after the chain check and reports only through its
// error text.
bool IsHostNameMismatchText(const QString& errorText)
{
    return errorText.contains(QLatin1String("target host name"), Qt::CaseInsensitive);
}

} // namespace

QString CertFailureName(TCertFailures failures)
{
    // This order decides which reason a message names when several bits are set: for
    // certCommonNameInvalid | certDateInvalid the loop returns "CertCNInvalid ".
    static const std::array<std::pair<TCertFailure, const char*>, 9> Names{{
        {certRevocationFailed, "CertRevFailed "},
        {certInvalid, "InvalidCert "},
        {certRevoked, "CertRevoked "},
        {certInvalidCA, "InvalidCA "},
        {certCommonNameInvalid, "CertCNInvalid "},
        {certDateInvalid, "CertDateInvalid "},
        {certWrongUsage, "CertWrongUsage "},
        {certSecurityChannelError, "SecurityChannelError "},
        {certNotAccepted, "CertNotAccepted "},
    }};
    for (const auto& [failure, name] : Names) {
        if (failures & failure)
            return QString::fromLatin1(name);
    }
    return {};
}

TCertFailures CertFailuresOf(long verifyResult, const QString& errorText, bool handshakeFailed)
{
    TCertFailures failures = FromVerifyResult(verifyResult);
    // The text check runs even when the chain passed (result 0), so a host mismatch alone yields
    // certCommonNameInvalid.
    if (IsHostNameMismatchText(errorText))
        failures |= certCommonNameInvalid;
    // The channel bit stands in only when nothing else explains a failed handshake; a host
    // mismatch found in the text keeps it from being labelled a channel error.
    if (failures == 0 && handshakeFailed)
        failures = certSecurityChannelError;
    return failures;
}
