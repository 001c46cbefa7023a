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
#include <new>
#include <type_traits>
#include <typeinfo>

// The element operations shared by both lists; Base is asn_sequence or
// asn_set, and the three operations follow Base's own virtual ones.
template <class T, class Base>
class asn_element_list : public Base {
public:
    explicit asn_element_list(security_t sec) : Base(sec)
    {
        this->keep_children_in_own_block();
        this->use_inline_room(m_first, kInlineRoom);
    }
    ~asn_element_list() override { delete_all(); }

    // The elements held before are made again in place, one for each
    // element read (the same object a new one would be, without its
    // allocation); the ones not needed are freed when the read ends.
    int decode_value(r_buffer_t& view, unsigned long length) override
    {
        spares held(*this);
        this->empty();   // the empty list is present again
        r_buffer_t contents = this->contents_of(view, length);
        while (this->more_contents(contents)) {
            if (asn_read_budget::exhausted())
                return ASN_INVALID_ENCODING;
            T* element = held.take();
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
    static const int kInlineRoom = 2;
    asn_object* m_first[kInlineRoom];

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

    // The elements a read finds in the list, from the start of the block:
    // each one read takes the next (the list's count is then its index), and
    // those not taken are freed at the end.
    class spares {
    public:
        explicit spares(asn_element_list& list) : m_list(list), m_next(0), m_end(list.m_child_count)
        {
            list.m_child_count = 0;
        }
        ~spares()
        {
            for (int i = m_next; i < m_end; ++i)
                delete m_list.m_children[i];
        }
        spares(const spares&) = delete;
        spares& operator=(const spares&) = delete;

        // A fresh element: a spare one destroyed and constructed again in
        // its place, or a new one.
        T* take()
        {
            const security_t sec = m_list.get_security();
            if (m_next >= m_end)
                return new T(sec);
            asn_object* old = m_list.m_children[m_next++];
            if (typeid(*old) != typeid(T)) {   // not made by this list
                delete old;
                return new T(sec);
            }
            void* place = dynamic_cast<void*>(old);
            old->~asn_object();
            try {
                return ::new (place) T(sec);
            } catch (...) {
                T::operator delete(place, sizeof(T));
                throw;
            }
        }

    private:
        asn_element_list& m_list;
        int m_next;
        const int m_end;
    };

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
