// Creates a key database in the given folder at whatever time the process
// sees (the tests run it under faketime) and prints the creation's code and
// each key record as label|trusted|default.  With "tampered N" it instead
// inserts built-in root N with one signature bit flipped into an empty
// database and prints that insertion's code.
#include "trvasnkeyrecord.h"
#include "trvasnutility.h"
#include "trvcmsglobal.h"
#include "trvdbmanager.h"
#include "trvkm.h"
#include "trvkmcms.h"
#include "trvkmdefaultca.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

TRVCMSGlobal s_cmsGlobal;

void printRecords(TRVDBManager& manager)
{
    std::unique_ptr<TRVDBIterator> iterator(manager.getKeyIterator());
    for (;;) {
        std::unique_ptr<TRVASNKeyRecord> record(manager.getKeyNextRecord(*iterator));
        if (!record)
            return;
        std::printf("%s|%d|%d\n", TRVASNUtility::getAsString(record->label).c_str(), KMCMS_GetIsTrusted(*record),
                    KMCMS_GetIsDefault(*record));
    }
}

int tampered(TRVKM_DB_HANDLE handle, unsigned int order)
{
    unsigned int count = 0;
    const KMCMSDefaultCACert* table = KMCMS_GetDefaultCACerts(&count);
    for (unsigned int i = 0; i < count; ++i) {
        if (table[i].order != order)
            continue;
        std::vector<unsigned char> der(table[i].der, table[i].der + table[i].length);
        if (!der.empty())
            der.back() ^= 0x01;
        KMCMSDBEntryHold hold(handle);
        return KMCMS_InsertCACertToKeyDb(*hold.manager(), der.data(), unsigned(der.size()), table[i].label);
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "tampered") == 0)) {
        std::fprintf(stderr, "usage: %s folder [tampered order]\n", argv[0]);
        return 2;
    }
    if (TRVKM_Init() != 0)
        return 3;
    const std::string name = std::string(argv[1]) + "/keys.kdb";
    TRVKM_DB_HANDLE handle = 0;
    if (argc == 4) {
        const int created = KMCMS_CreateEmptyNewKeyDb(name.c_str(), "pw", 0, &handle);
        std::printf("rc %d\n", created != 0 ? created : tampered(handle, unsigned(std::atoi(argv[3]))));
    } else {
        const int rc = TRVKM_CreateNewKeyDb(name.c_str(), "pw", 0, &handle);
        std::printf("rc %d\n", rc);
        if (rc != 0)
            return 0;
    }
    KMCMSDBEntryHold hold(handle);
    printRecords(*hold.manager());
    TRVKM_CloseKeyDb(handle);
    return 0;
}
