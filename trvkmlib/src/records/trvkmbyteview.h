// Bytes owned elsewhere, read front to back by the strict DER readers of
// stored records and names.  Two words and no virtual functions: those
// readers make and move views by the hundred for each record, and the
// runtime's decoding cursor costs several times more to make.
#ifndef TRVKMBYTEVIEW_H
#define TRVKMBYTEVIEW_H

struct KMCMSByteView {
    const unsigned char* data = nullptr;
    unsigned long length = 0;

    KMCMSByteView() = default;
    KMCMSByteView(const unsigned char* bytes, unsigned long n) : data(bytes), length(n) {}

    // Moves on by n bytes; the caller has checked n <= length.
    void skip(unsigned long n)
    {
        data += n;
        length -= n;
    }
};

#endif
