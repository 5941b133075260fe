// Why a secure request was refused, as a set of reasons, and the one name a message shows.
#pragma once

#include <QString>

#include <cstdint>

// Bit values; several may be present at once.
enum TCertFailure : std::uint32_t
{
    certRevocationFailed = 1u << 0,
    certInvalid = 1u << 1,
    certRevoked = 1u << 2,
    certInvalidCA = 1u << 3,
    certCommonNameInvalid = 1u << 4,
    certDateInvalid = 1u << 5,
    certWrongUsage = 1u << 6,
    certSecurityChannelError = 1u << 7,
    certNotAccepted = 1u << 8,
};
using TCertFailures = std::uint32_t;

// The name of the first reason present in the fixed order, followed by one blank; empty when
// no reason is present.
QString CertFailureName(TCertFailures failures);

// The reasons behind a refused secure request, from the TLS layer's verification result (an
// X509_V_ERR_* value, 0 when the chain passed), its error text (the host-name check runs after
// the chain check and shows only there) and whether the handshake itself failed.
TCertFailures CertFailuresOf(long verifyResult, const QString& errorText, bool handshakeFailed);
