// The key-management library's RFC 1485 name parser on hostile text.  Every
// value it reads, quoted again as the item strings quote it, must parse
// back to one attribute with the same value.
#include "trvkmdn.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void checkRequoted(const char* value)
{
    char* quoted = nullptr;
    MakeRFC1485String(value, int(std::strlen(value)), &quoted);
    std::string text = std::string("CN") + quoted;
    delete[] quoted;
    RDNSeq* list = nullptr;
    if (ParseRDNSeq(&text[0], &list) != 0 || RDNSeqGetCount(list) != 1 || list->rdn == nullptr ||
        list->rdn->next != nullptr || std::strcmp(list->rdn->value, value) != 0)
        std::abort();
    FreeRDNSeqList(list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();  // the parser takes C text
    RDNSeq* list = nullptr;
    if (ParseRDNSeq(&text[0], &list) != 0)
        return 0;
    for (RDNSeq* rdn = list; rdn != nullptr; rdn = rdn->next)
        for (RDN* attribute = rdn->rdn; attribute != nullptr; attribute = attribute->next)
            checkRequoted(attribute->value);
    FreeRDNSeqList(list);
    return 0;
}
