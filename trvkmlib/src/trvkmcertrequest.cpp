// Certificate requests: a new RSA key pair with its PKCS #10 request,
// kept as a pending request and handed out as an armoured file and as DER,
// and requests made again for a label already in the database.
#include "trvkmguard.h"
#include "trvkmrequest.h"

#include "trvasnlabelstring.h"
#include "trvdbmanager.h"

unsigned char KMCMS_IsKeyLabelUsed(const DBList_Entry* entry, const char* label)
{
    TRVDBManager* manager = DBList_getDBManager(entry);
    if (manager == nullptr || label == nullptr)
        return 0;
    TRVASNLabelString key;
    KMCMS_ConvertToTRVASNLabelString(label, key);
    if (manager->getKeyCountByIndex(TRVDBManager::KEY_LABEL, key) != 0)
        return 1;
    return DBList_getReqPresent(entry) && manager->getKeyPairCountByIndex(TRVDBManager::KEY_PAIR_LABEL, key) != 0;
}
