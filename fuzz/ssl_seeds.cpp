// Writes the seed corpora of fuzz_ssl2_record and fuzz_ssl_session with
// the engine itself: records the SSL 2.0 record layer writes under the
// targets' fixed keys, sessions in their byte form and flattened
// certificate details.  Usage: ssl_seeds <corpus folder>.
#include "fuzz_ssl_keys.h"
#include "sslcertinfo.h"
#include "sslio.h"
#include "sslsession.h"
#include "trvbase.h"
#include "v2states.h"
#include "vslsessioninfo.h"

#include <fstream>
#include <iostream>
#include <string>

namespace {

// The folders must exist already, as nothing here creates them. A failed open leaves the stream in
// a failed state that the write keeps, so the test of good() reports either failure.
bool save(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return out.good();
}

Bytes written(const FuzzKeys& keys, const std::vector<size_t>& sizes)
{
    // One writer makes all the records of a seed, so each SSL_Write continues from the state the
    // one before it left.
    V2State writer(false);
    writer.keys(keys.bulkCipher, keys.key, keys.iv);
    for (size_t n : sizes) {
        // The fill letter follows from the size, which tells the records of a seed apart: 8 gives
        // 'i', 100 gives 'w' (100 % 26 = 22) and 300 gives 'o' (300 % 26 = 14).
        const Bytes data(n, static_cast<unsigned char>('a' + n % 26));
        SSL_Write(&writer.state, data.data(), static_cast<int>(data.size()));
    }
    return writer.transport.written;
}

Bytes sessionForm(uint32_t idLength, uint32_t certLength, const Bytes& info)
{
    const Bytes id(idLength, 0x5A), key(48, 0x3C), cert(certLength, 0x30);
    const unsigned char address[4] = {127, 0, 0, 1};
    const unsigned char suite[2] = {0x00, 0x0A};
    SSLSession session(SSL_SESSION_V3, id.data(), idLength, address, 2000000000u);
    session.setMasterKey(key.data(), static_cast<uint32_t>(key.size()));
    session.copyPeerCert(cert.data(), certLength);
    session.copyPeerCertInfo(info.data(), static_cast<uint32_t>(info.size()));
    session.setSelectCipher(suite);
    // The length is asked for after the last setter, because the buffer must hold everything the
    // setters added to the session.
    Bytes form(session.getDataLen());
    session.writeBuffer(form.data(), static_cast<uint32_t>(form.size()));
    return form;
}

Bytes flattened(const char* serial, const char* commonName, const char* issuer)
{
    vsl_session_info record = {};
    // The record gets copies, not the caller's literals, because DeleteCertInfo disposes of its
    // texts below.
    record.serialNumber = trv_strdup(serial, nullptr);
    record.subjectCommonName = trv_strdup(commonName, nullptr);
    record.issuerOrganization = trv_strdup(issuer, nullptr);
    char* flat = nullptr;
    int length = 0;
    FlattenCertInfo(&flat, &length, &record);
    const Bytes bytes(flat, flat + length);
    trv_free(flat, nullptr);
    DeleteCertInfo(&record, 0);
    return bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: ssl_seeds <corpus folder>\n";
        return 2;
    }
    const std::string records = std::string(argv[1]) + "/fuzz_ssl2_record/";
    const std::string sessions = std::string(argv[1]) + "/fuzz_ssl_session/";
    bool ok = true;
    for (const FuzzKeys& keys : fuzzKeys()) {
        const std::string name = records + keys.name;
        // save stands before ok, so a failed seed does not short-circuit the later ones; the exit
        // code still becomes 1.
        ok = save(name + "-1", written(keys, {1})) && ok;
        ok = save(name + "-13", written(keys, {13})) && ok;
        ok = save(name + "-8-100-300", written(keys, {8, 100, 300})) && ok;
    }
    ok = save(records + "clear-error", {0x80, 0x03, 0x00, 0x00, 0x01}) && ok;
    const Bytes info = flattened("01:02", "abc", "Example CA");
    ok = save(sessions + "id32", sessionForm(32, 0, {})) && ok;
    ok = save(sessions + "id16-cert-info", sessionForm(16, 500, info)) && ok;
    // The details are also saved bare, because the target reads its whole input as flattened
    // details as well as a session.
    ok = save(sessions + "info", info) && ok;
    ok = save(sessions + "info-empty", flattened("", "", "")) && ok;
    return ok ? 0 : 1;
}
