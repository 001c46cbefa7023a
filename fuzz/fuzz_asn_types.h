// Types the ASN.1 fuzz targets decode.
#ifndef FUZZ_ASN_TYPES_H
#define FUZZ_ASN_TYPES_H

#include "asn_read_budget.h"
#include "asnbase.h"
#include "heapcount.h"

// Node ::= CHOICE { leaf INTEGER, kids SEQUENCE OF Node }: nests as deep
// as the input does.
struct FuzzNode : asn_choice {
    asn_integer leaf;
    asn_sequence_of<FuzzNode> kids;
    explicit FuzzNode(security_t sec = ASN_ORDINARY) : asn_choice(sec), kids(sec)
    {
        register_child(&leaf);
        register_child(&kids);
    }
};

// Alt ::= CHOICE { number INTEGER, text [1] IMPLICIT OCTET STRING }
struct FuzzAlt : asn_choice {
    asn_integer number;
    asn_octetstring text;
    FuzzAlt()
    {
        text.set_tag(1);
        text.set_class(ASN_CONTEXT);
        register_child(&number);
        register_child(&text);
    }
};

// Record ::= SEQUENCE {
//   version  [0] IMPLICIT INTEGER DEFAULT 0,
//   serial   INTEGER,
//   flag     BOOLEAN DEFAULT FALSE,
//   name     OCTET STRING OPTIONAL,
//   usage    BIT STRING (named bits) OPTIONAL,
//   id       OBJECT IDENTIFIER OPTIONAL,
//   alt      Alt OPTIONAL,
//   nodes    SEQUENCE OF Node OPTIONAL,
//   numbers  SET OF INTEGER OPTIONAL,
//   members  [2] IMPLICIT SET { a INTEGER OPTIONAL, b BOOLEAN OPTIONAL } OPTIONAL,
//   params   [3] EXPLICIT ANY OPTIONAL }
// The ANY sits under a tag of its own: an untagged one would also take
// elements that an earlier OPTIONAL or DEFAULT member declined, and DER
// leaves out a member equal to its DEFAULT, so reading the DER back could
// hand that element to the earlier member.
struct FuzzParams : asn_sequence {
    asn_any any;
    FuzzParams()
    {
        set_tag(3);
        set_class(ASN_CONTEXT);
        register_child(&any);
    }
};

struct FuzzMembers : asn_set {
    asn_integer a;
    asn_boolean b;
    FuzzMembers()
    {
        a.set_optional(1);
        b.set_optional(1);
        register_child(&a);
        register_child(&b);
    }
};

struct FuzzRecord : asn_sequence {
    asn_integer version, serial;
    asn_boolean flag;
    asn_octetstring name;
    asn_namedbits usage;
    asn_oid id;
    FuzzAlt alt;
    asn_sequence_of<FuzzNode> nodes;
    asn_set_of<asn_integer> numbers;
    FuzzMembers members;
    FuzzParams params;
    FuzzRecord()
    {
        version.set_tag(0);
        version.set_class(ASN_CONTEXT);
        version.set_default_value(0);
        flag.set_default_value(0);
        members.set_tag(2);
        members.set_class(ASN_CONTEXT);
        asn_object* optional[] = {&name, &usage, &id, &alt, &nodes, &numbers, &members, &params};
        for (asn_object* o : optional)
            o->set_optional(1);
        asn_object* all[] = {&version, &serial, &flag, &name, &usage, &id,
                             &alt, &nodes, &numbers, &members, &params};
        for (asn_object* o : all)
            register_child(o);
    }
};

// Reads one element into obj; when that works and the value can be written,
// the DER must read back into a fresh object and write the same bytes.
// The read must hold no more than its budget allows, as the allocator
// itself counts it: the runtime charging too little would show here.
template <class T>
int fuzz_bounded_read(T& object, r_buffer_t& view)
{
    const unsigned long limit = asn_read_budget::limit_for(view.length);
    HeapPeak heap;
    const int rc = object.read(view);
    if (heap.peak() > limit)
        __builtin_trap();
    return rc;
}

// The state flags of every object of two trees are alike.
inline bool same_state(const asn_object& a, const asn_object& b)
{
    buffer_t one, other;
    a.display_state_flags(one, 0);
    b.display_state_flags(other, 0);
    return static_cast<const r_buffer_t&>(one) == other;
}

template <class T>
void fuzz_round_trip(const unsigned char* data, size_t size)
{
    T first;
    r_buffer_t view(data, size);
    const unsigned long before = view.length;
    if (fuzz_bounded_read(first, view) != 0) {
        if (view.length != before)
            __builtin_trap();   // a failed read must leave the cursor
        return;
    }
    // The same bytes read within an enclosing read keep nothing, and so
    // are written by encoding every level: the state of every object and
    // the bytes written must be those of the read that may keep its bytes.
    T full;
    r_buffer_t inside(data, size);
    {
        const asn_read_budget enclosing(size);
        if (full.read(inside) != 0)
            __builtin_trap();
    }
    if (!same_state(first, full))
        __builtin_trap();
    buffer_t out, out_full;
    const int written = first.write(out);
    if (written != full.write(out_full) || !(static_cast<const r_buffer_t&>(out) == out_full))
        __builtin_trap();
    if (!same_state(first, full))
        __builtin_trap();
    if (written != 0)
        return;
    T second;
    r_buffer_t again(out.data, out.length);
    if (fuzz_bounded_read(second, again) != 0)
        __builtin_trap();
    buffer_t out2;
    if (second.write(out2) != 0 || !(static_cast<const r_buffer_t&>(out) == out2))
        __builtin_trap();
    buffer_t text;
    first.display_state_flags(text, 0);
    first.display(text);
}

#endif
