#include "asn_primitive.h"

asn_primitive::asn_primitive(security_t sec) : asn_object(sec)
{
    set_forms(1, 0, 0);
}
