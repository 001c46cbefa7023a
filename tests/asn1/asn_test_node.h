// A recursive type for the runtime's tests of deep and wide input:
// Node ::= CHOICE { leaf INTEGER, kids SEQUENCE OF Node }
#ifndef ASN_TEST_NODE_H
#define ASN_TEST_NODE_H

#include "asnbase.h"

namespace asntest {

struct Node : asn_choice {
    asn_integer leaf;
    asn_sequence_of<Node> kids;
    explicit Node(security_t sec = ASN_ORDINARY) : asn_choice(sec), kids(sec)
    {
        register_child(&leaf);
        register_child(&kids);
    }
};

}  // namespace asntest

#endif
