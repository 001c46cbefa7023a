/*
 * asn_sequence_of<T> and asn_set_of<T>: lists whose elements are created
 * while decoding (or by add_element) and owned by the list.  T is any
 * asn_object class with a constructor taking a security_t.
 *
 * A SET OF keeps its elements in the order they were added or decoded; it
 * does not sort them by encoding (stored files depend on that order).
 */
#ifndef ASN_SEQUENCE_OF_H
#define ASN_SEQUENCE_OF_H

#include "asn_read_budget.h"
#include "asn_sequence.h"
#include "asn_set.h"

#include <cstring>
#include <type_traits>

// The element operations shared by both lists; Base is asn_sequence or
// asn_set, and the three operations follow Base's own virtual ones.
template <class T, class Base>
class asn_element_list : public Base {
public:
    explicit asn_element_list(security_t sec) : Base(sec) {}
    ~asn_element_list() override { delete_all(); }

    int decode_value(r_buffer_t& view, unsigned long length) override
    {
        this->empty();   // the empty list is present again
        r_buffer_t contents = this->contents_of(view, length);
        while (this->more_contents(contents)) {
            if (asn_read_budget::exhausted())
                return ASN_INVALID_ENCODING;
            T* element = new T(this->get_security());
            const unsigned char* before = contents.data;
            int rc = element->read(contents);
            if (rc == 0 && contents.data == before)
                rc = ASN_WRONG_TYPE;   // an element must consume something
            if (rc != 0) {
                delete element;
                return rc;
            }
            try {
                this->append_child(element);
            } catch (...) {
                delete element;
                throw;
            }
        }
        return this->finish_contents(view, contents, length);
    }

    int emptyi() override
    {
        delete_all();
        this->invalidate_encoding();
        return 0;
    }

    virtual int delete_element(int i)
    {
        if (i < 0 || i >= this->m_child_count)
            return ASN_INVALID_PARAMETER;
        asn_object* element = this->m_children[i];
        std::memmove(this->m_children + i, this->m_children + i + 1,
                     sizeof(asn_object*) * (this->m_child_count - i - 1));
        --this->m_child_count;
        delete element;
        elements_changed();
        this->invalidate_encoding();
        return 0;
    }

    virtual T* add_element()
    {
        T* element = new T(this->get_security());
        return register_owned(element, false) ? element : nullptr;
    }

    virtual T* add_element_before()
    {
        T* element = new T(this->get_security());
        return register_owned(element, true) ? element : nullptr;
    }

    T* operator[](int i) const { return static_cast<T*>(this->get_child(i)); }
    T* get_element(int i) const { return static_cast<T*>(this->get_child(i)); }

private:
    // Registers an element the list now owns; deletes it when that fails.
    bool register_owned(T* element, bool before)
    {
        int rc;
        try {
            rc = before ? this->register_child_before(element) : this->register_child(element);
        } catch (...) {
            delete element;
            throw;
        }
        if (rc != 0)
            delete element;
        return rc == 0;
    }

    void elements_changed()
    {
        if constexpr (std::is_base_of<asn_sorted, Base>::value)
            this->m_sorted = 0;
    }

    void delete_all()
    {
        for (int i = 0; i < this->m_child_count; ++i)
            delete this->m_children[i];
        this->m_child_count = 0;
        elements_changed();
    }
};

template <class T>
class asn_sequence_of : public asn_element_list<T, asn_sequence> {
public:
    explicit asn_sequence_of(security_t sec = ASN_ORDINARY) : asn_element_list<T, asn_sequence>(sec)
    {
        this->set_type_name("SEQUENCEOF");
        this->set_value_valid();
    }

    // An OPTIONAL list without elements is absent and not written.
    void set_optional(int flag) override
    {
        if (flag)
            this->set_empty_permitted(0);
        asn_object::set_optional(flag);
    }
};

template <class T>
class asn_set_of : public asn_element_list<T, asn_set> {
public:
    explicit asn_set_of(security_t sec = ASN_ORDINARY) : asn_element_list<T, asn_set>(sec)
    {
        this->set_type_name("SETOF");
        this->set_value_valid();
    }
};

#endif
