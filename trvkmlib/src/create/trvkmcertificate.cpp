// Building and signing certificates: validity periods, the signed part,
// the certificate and a self-signed one with a new key pair.  Times are
// 64-bit seconds since 1970 throughout, so periods past 2038 come out
// right.
#include "trvkmcreate.h"

#include "trvkmguard.h"

#include "algorithmidentifier.h"
#include "privatekeyinfo.h"
#include "subjectpublickeyinfo.h"
#include "tbscertificate.h"
#include "trvasnexception.h"
#include "trvasnutility.h"
#include "trvkryutility.h"
#include "validity.h"
#include "x509_certificate.h"
#include "x509_extensions.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>

namespace {

const int64_t kDay = 86400;
// A year is always 365 days here, 31536000 seconds, with no leap day.
const int64_t kYear = 365 * kDay;

[[noreturn]] void raiseASN(int line, int code)
{
    throw TRVASNException(TRVKM_CMS_SOURCE, line, code, "");
}

int64_t secondsOf(const WexoTime& time)
{
    long seconds = 0;
    KMCMS_CheckASN(time.get_value(seconds), __LINE__);
    return seconds;
}

int64_t clockNow()
{
    return static_cast<int64_t>(std::time(nullptr));
}

// The two ends are set one after the other, so a failure on the second leaves the first already
// changed.
void setValidity(int64_t notBefore, int64_t notAfter, Validity& validity)
{
    KMCMS_SetWexoTimeValue(notBefore, validity.notBefore);
    KMCMS_SetWexoTimeValue(notAfter, validity.notAfter);
}

void traceRestricted(int64_t issuerFrom, int64_t issuerTo, int64_t from, int64_t to)
{
    TRVTrace* trace = TRVTrace::getDefaultTrace();
    if (trace == nullptr)
        return;
    // The fixed text takes 66 characters and four 64-bit numbers at most 20 each, so 146 and the
    // terminator fit.
    char text[160];
    std::snprintf(text, sizeof text,
                  "KMCMS_MakeValidity: restrict validity from %" PRId64 " to %" PRId64 ", issued from %" PRId64
                  ", to %" PRId64,
                  issuerFrom, issuerTo, from, to);
    trace->write(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, TRVTRACE_MESSAGE, text);
}

TRVBuffer derOf(const asn_object& object)
{
    return TRVASNUtility::getDEREncoding(object);
}

void decodeInto(const TRVBuffer& der, asn_object& object)
{
    TRVASNUtility::setDEREncoding(r_buffer_t(der.getValue(), der.getLength()), object);
}

}  // namespace

void KMCMS_SetWexoTimeValue(int64_t seconds, WexoTime& time)
{
    const time_t value = static_cast<time_t>(seconds);
    struct tm broken {};
    // gmtime_r breaks the time down in UTC, so the local time zone has no influence. It returns
    // null when the year does not fit struct tm, and that becomes an exception.
    if (gmtime_r(&value, &broken) == nullptr)
        raiseASN(__LINE__, ASN_INVALID_VALUE);
    KMCMS_CheckASN(time.set_value(broken), __LINE__);
}

// The period for a certificate without issuer bounds. It starts a day before now, so a checker
// whose clock is up to a day slow already accepts it; 30 days therefore span 31 in all. A count of
// 0 means one year.
void KMCMS_MakeCertificateValidity(unsigned int days, Validity& validity)
{
    const int64_t now = clockNow();
    // The count is widened before multiplying, as 32 bits would overflow from 49711 days on.
    const int64_t span = days == 0 ? kYear : int64_t(days) * kDay;
    setValidity(now - kDay, now + span, validity);
}

void KMCMS_MakeCertificateValidity(unsigned int days, const Validity& issuerValidity, Validity& validity)
{
    KMCMS_MakeCertificateValidityAt(clockNow(), days, issuerValidity, validity);
}

void KMCMS_MakeCertificateValidityAt(int64_t now, unsigned int days, const Validity& issuerValidity,
                                     Validity& validity)
{
    // One clock reading serves both the issuer check and the new period,
    // so a second ticking over between them cannot push either past the
    // issuer's end.
    const int64_t issuerFrom = secondsOf(issuerValidity.notBefore);
    const int64_t issuerTo = secondsOf(issuerValidity.notAfter);
    // Both ends of the issuer's period are inclusive. Outside it nothing can be issued, whatever
    // the number of days.
    if (now < issuerFrom || now > issuerTo)
        throw int(TRVKM_ERR_VALIDATION_KEY_VALIDITY);
    // The start goes back a day only if the issuer was valid that long ago, else it lies one
    // second after the issuer's start. With issuerFrom 1000 and now 5000 it is 1001.
    const int64_t from = now - issuerFrom > kDay ? now - kDay : issuerFrom + 1;
    int64_t span = int64_t(days) * kDay;
    // Only the default period is shortened to fit. With 10 days of the issuer left, the year
    // shrinks to 863999 seconds and ends one second before the issuer does.
    if (days == 0) {
        span = kYear;
        if (span > issuerTo - now - 1)
            span = issuerTo - now - 1;
    }
    const int64_t to = now + span;
    // An explicit count is refused rather than cut: 30 days fail against an issuer with 10 left,
    // while an end equal to the issuer's passes. validity is written only after this test, so a
    // refusal leaves it as it was.
    if (from < issuerFrom || to > issuerTo) {
        traceRestricted(issuerFrom, issuerTo, from, to);
        throw int(TRVKM_ERR_VALIDATION_KEY_VALIDITY_PERIOD);
    }
    setValidity(from, to, validity);
}

void KMCMS_MakeSignatureAlgorithm(AlgorithmIdentifier& algorithm)
{
    // SEQUENCE { 1.2.840.113549.1.1.4, NULL }
    static const unsigned char kMD5WithRSA[] = {0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                                0xF7, 0x0D, 0x01, 0x01, 0x04, 0x05, 0x00};
    // The encoding holds the identifier and its NULL parameters, so one decoding step sets the
    // whole object.
    TRVASNUtility::setDEREncoding(r_buffer_t(kMD5WithRSA, sizeof kMD5WithRSA), algorithm);
}

void KMCMS_BuildTBSCertificate(TRVKM_X509CERT_VERSION version, const asn_integer& serial,
                               const AlgorithmIdentifier& signatureAlgorithm, const asn_x500name& issuer,
                               const Validity& validity, const asn_x500name& subject,
                               const SubjectPublicKeyInfo& publicKey, const TRVBuffer& extensions,
                               TBSCertificate& out)
{
    // X.509 numbers versions from 0, so 2 stands for v3; KMCMS_MakeCertificate refuses anything
    // higher before coming here.
    KMCMS_CheckASN(out.version.set_value(version), __LINE__);
    KMCMS_CopyObject(serial, out.serialNumber);
    // X.509 wants this field to equal the algorithm outside the signed part. KMCMS_MakeCertificate
    // ensures it by passing one object to both builders.
    KMCMS_CopyObject(signatureAlgorithm, out.signature);
    KMCMS_CopyObject(issuer, out.issuer);
    KMCMS_CopyObject(validity, out.validity);
    KMCMS_CopyObject(subject, out.subject);
    KMCMS_CopyObject(publicKey, out.subjectPublicKeyInfo);
    // An empty buffer leaves the optional extensions field untouched.
    if (extensions.getLength() > 0)
        decodeInto(extensions, out.extensions.value());
}

// Only assembles and checks nothing: the signature must already have been made over the encoding
// of this very tbs.
void KMCMS_BuildCertificate(const TBSCertificate& tbs, const AlgorithmIdentifier& signatureAlgorithm,
                            const asn_bitstring& signature, x509_certificate& out)
{
    KMCMS_CopyObject(tbs, out.tbsCertificate);
    KMCMS_CopyObject(signatureAlgorithm, out.signatureAlgorithm);
    KMCMS_CopyObject(signature, out.signature);
}

// Checks the limits, settles the period, builds the signed part, signs its encoding and puts the
// certificate together. Refusals leave as exceptions, the TRVKM codes as plain int, so a caller
// needs a guard that turns them into return codes.
void KMCMS_MakeCertificate(TRVKM_X509CERT_VERSION version, const asn_integer& serial, const asn_x500name& issuer,
                           const asn_x500name& subject, unsigned int days, const TRVBuffer& issuerValidity,
                           const TRVBuffer& extensions, const PrivateKeyInfo& issuerKey,
                           const SubjectPublicKeyInfo& subjectKey, const AlgorithmIdentifier& signatureAlgorithm,
                           x509_certificate& out)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_MakeCertificate()");
    if (days > KMCMS_MAX_VALID_DAYS)
        throw int(TRVKM_ERR_EXPIRE_DAYS_TOO_LARGE);
    if (version > 2)
        throw int(TRVKM_ERR_VALIDATION_KEY_WRONG_VERSION);
    Validity validity;
    // An empty buffer means that no issuer limits the period; otherwise it holds the DER of the
    // issuer's Validity.
    if (issuerValidity.getLength() > 0) {
        Validity bounds;
        decodeInto(issuerValidity, bounds);
        KMCMS_MakeCertificateValidity(days, bounds, validity);
    } else {
        KMCMS_MakeCertificateValidity(days, validity);
    }
    TBSCertificate tbs;
    KMCMS_BuildTBSCertificate(version, serial, signatureAlgorithm, issuer, validity, subject, subjectKey, extensions,
                              tbs);
    asn_bitstring signature;
    // The signature covers exactly the DER of tbs as it stands now, so tbs must not change between
    // here and the copy into out.
    KMCMS_SignData(issuerKey, derOf(tbs), signatureAlgorithm, signature);
    KMCMS_BuildCertificate(tbs, signatureAlgorithm, signature, out);
}

void KMCMS_MakeRSAKeyPair(unsigned int keySize, SubjectPublicKeyInfo& publicKey, PrivateKeyInfo& privateKey)
{
    const TRVKRYKeyPair pair = KMCMS_RSA_GenerateKeyPair(keySize);
    TRVKRYUtility::convertPublicKey(pair.getPublicKey(), publicKey);
    TRVKRYUtility::convertPrivateKey(pair.getPrivateKey(), privateKey);
}

// Issuer and subject are the same name, and the new private key signs its own public key.
// privateKeyInfo comes back as an unencrypted PrivateKeyInfo encoding, so wrapping it before it is
// stored is up to the caller, as storeSelfSigned does.
void KMCMS_MakeSelfSignedCert(TRVKM_X509CERT_VERSION version, unsigned int keySize, const asn_x500name& subject,
                              unsigned int days, const unsigned char* extensions, unsigned int extensionsLength,
                              TRVBuffer& certificate, TRVBuffer& privateKeyInfo)
{
    SubjectPublicKeyInfo publicKey;
    PrivateKeyInfo privateKey(ASN_SENSITIVE);
    KMCMS_MakeRSAKeyPair(keySize, publicKey, privateKey);
    AlgorithmIdentifier algorithm;
    KMCMS_MakeSignatureAlgorithm(algorithm);
    asn_integer serial;
    // The serial number is the current time in seconds since 1970.
    KMCMS_SetIntegerValue(clockNow(), serial);
    const TRVBuffer extensionsDER = extensions != nullptr && extensionsLength > 0
                                        ? TRVBuffer(extensionsLength, extensions)
                                        : TRVBuffer();
    x509_certificate made;
    // The empty buffer in the issuer validity's place selects the period without issuer bounds.
    KMCMS_MakeCertificate(version, serial, subject, subject, days, TRVBuffer(), extensionsDER, privateKey, publicKey,
                          algorithm, made);
    // Both outputs are assigned after the last step that makes the certificate, so a failure while
    // making it leaves them unchanged.
    certificate = derOf(made);
    privateKeyInfo = derOf(privateKey);
}
