// The init, update and final steps of the kit's Base64 coding in one
// direction, shared by the encode and decode objects.
#ifndef KRYSOFTWARE_SOFTWAREKRYRECODER_H
#define KRYSOFTWARE_SOFTWAREKRYRECODER_H

#include "bsafeutility.h"
#include "trvbuffer.h"

class SoftwareKRYRecoder {
public:
    enum Coding : unsigned char { BASE64 = 0 };

    SoftwareKRYRecoder(Coding coding, const BSAFEUtility::Algorithm& algorithm, bool encode);

    void init();
    TRVBuffer update(const r_buffer_t& data);
    TRVBuffer final();

private:
    // Base64 is the only coding, so nothing dispatches on the code yet.
    [[maybe_unused]] unsigned char m_coding;
    BSAFEUtility::Algorithm m_algorithm;
    bool m_encode;
};

#endif
