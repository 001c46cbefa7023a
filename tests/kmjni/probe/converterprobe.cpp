// The natives of trvjnitest.ConverterProbe: records built here, in C, turned
// into Java objects by the bridge's exported converters.
#include "trvjnitest_ConverterProbe.h"

#include "trvjni.h"
#include "trvkmdn.h"

#include <cstring>
#include <vector>

namespace {

// Runs the bridge's converters in both directions: C records are filled here and turned into Java
// objects, and Java objects are turned into C data whose contents or length go back to the test.
// The small helpers give each string and byte field an allocation of its own from the TRVKM
// allocator, so that one TRVKM_Free call for the record or list can release it whole. The Java
// result is made before that call, since the converter reads the C record.
char* text(const char* s)
{
    return TRVKM_Strdup(s);
}

TRVKM_DNItem* name(const char* commonName)
{
    TRVKM_DNItem* item = static_cast<TRVKM_DNItem*>(TRVKM_Malloc(sizeof(TRVKM_DNItem)));
    TRVKM_InitDNItem(&item);
    item->commonName = text(commonName);
    item->countryName = text("US");
    return item;
}

unsigned char* copy(const std::vector<unsigned char>& bytes)
{
    unsigned char* out = static_cast<unsigned char*>(TRVKM_Malloc(static_cast<unsigned int>(bytes.size())));
    std::memcpy(out, bytes.data(), bytes.size());
    return out;
}

// With full false, only certBER and its length are set and the rest stays as initialised, which
// shows how the converter handles a record with its other fields absent.
TRVKM_CertItem* certificate(const std::vector<unsigned char>& der, bool full)
{
    TRVKM_CertItem* item = static_cast<TRVKM_CertItem*>(TRVKM_Malloc(sizeof(TRVKM_CertItem)));
    TRVKM_InitCertItem(&item);
    item->certBER = copy(der);
    item->certBERLen = static_cast<unsigned int>(der.size());
    if (!full)
        return item;
    // The three arrays differ in size, 5, 2 and 3 bytes, so a length paired with the wrong field
    // would show in the Java object.
    const std::vector<unsigned char> spki{0x30, 0x03, 0x02, 0x01, 0x07}, algorithm{0x30, 0x00}, signature{1, 2, 3};
    item->version = 3;
    item->keySize = 1024;
    item->serialNumber = text("0a");
    item->issuer = name("Probe Issuer");
    item->subject = name("Probe Subject");
    item->effectTime = -1;  // 2^32 - 1 when read unsigned
    // Below 2^31, so it reads the same signed or unsigned, unlike effectTime.
    item->expireTime = 2000000000;
    item->subjectPublicKeyInfoBER = copy(spki);
    item->subjectPublicKeyInfoBERLen = static_cast<unsigned int>(spki.size());
    item->signature = copy(signature);
    item->signatureLen = static_cast<unsigned int>(signature.size());
    item->signatureAlgorithmBER = copy(algorithm);
    item->signatureAlgorithmBERLen = static_cast<unsigned int>(algorithm.size());
    item->signatureAlgorithmOID = text("1.2.840.113549.1.1.5");
    item->signatureAlgorithmName = text("sha1WithRSAEncryption");
    return item;
}

}  // namespace

JNIEXPORT jobjectArray JNICALL Java_trvjnitest_ConverterProbe_certificateList(JNIEnv* env, jclass, jbyteArray der)
{
    std::vector<unsigned char> bytes(static_cast<size_t>(env->GetArrayLength(der)));
    env->GetByteArrayRegion(der, 0, static_cast<jsize>(bytes.size()), reinterpret_cast<jbyte*>(bytes.data()));
    TRVKM_CertItemList* nodes[3];
    for (int i = 0; i < 3; ++i) {
        nodes[i] = static_cast<TRVKM_CertItemList*>(TRVKM_Calloc(1, sizeof(TRVKM_CertItemList)));
        // Only the middle node is full. With bare records on both sides, a field carried over from
        // one element to the next would show.
        nodes[i]->certItem = certificate(bytes, i == 1);
        if (i > 0)
            nodes[i - 1]->next = nodes[i];
    }
    const jobjectArray array = GetJavaCertList(env, nodes[0]);
    TRVKM_FreeCertItemList(nodes[0]);
    return array;
}

JNIEXPORT jobject JNICALL Java_trvjnitest_ConverterProbe_nameWithOptionalFields(JNIEnv* env, jclass)
{
    TRVKM_DNItem* item = name("Probe");
    // Slots 1 and 3 are set and 0 and 2 are not, so the converter meets gaps in the array.
    item->optionalFields[1] = text("E=probe@example.com");
    item->optionalFields[3] = text("SERIALNUMBER=42");
    const jobject made = GetJavaDNItem(env, item);
    TRVKM_FreeDNItem(item);
    return made;
}

JNIEXPORT jobjectArray JNICALL Java_trvjnitest_ConverterProbe_nameFields(JNIEnv* env, jclass, jobject dnItem)
{
    TRVKM_DNItem* item = nullptr;
    JavaDNItem2CDN(env, dnItem, &item);
    if (item == nullptr)
        return nullptr;
    // The order here is the order of the Java array: index 0 is the common name and index 6 the
    // country.
    const char* fields[] = {item->commonName,          item->organizationUnitName, item->organizationName,
                            item->localityName,        item->stateOrProvinceName,  item->postalCode,
                            item->countryName};
    const jobjectArray out = env->NewObjectArray(7, env->FindClass("java/lang/String"), nullptr);
    for (int i = 0; i < 7; ++i)
        env->SetObjectArrayElement(out, i, GetJavaStringUTF(env, fields[i]));
    TRVKM_FreeDNItem(item);
    return out;
}

JNIEXPORT jobject JNICALL Java_trvjnitest_ConverterProbe_bareKey(JNIEnv* env, jclass)
{
    TRVKM_KeyItem* item = static_cast<TRVKM_KeyItem*>(TRVKM_Malloc(sizeof(TRVKM_KeyItem)));
    TRVKM_InitKeyItem(&item);
    item->keyLabel = text("bare");
    item->recordID = 7;
    item->keySize = 512;
    item->isTrusted = 1;
    const jobject made = GetJavaKeyItem(env, item);
    TRVKM_FreeKeyItem(item);
    return made;
}

// Gives -1 when the converter leaves the pointer null, and otherwise returns expectedLength
// itself, not a measured length; the result tells only whether a copy was made.
JNIEXPORT jint JNICALL Java_trvjnitest_ConverterProbe_copyLength(JNIEnv* env, jclass, jbyteArray array,
                                                                 jint expectedLength)
{
    unsigned char* bytes = nullptr;
    JavaByteArrayToUChar(env, array, expectedLength, &bytes);
    if (bytes == nullptr)
        return -1;
    TRVKM_Free(bytes);
    return expectedLength;
}

JNIEXPORT jobject JNICALL Java_trvjnitest_ConverterProbe_berObject(JNIEnv* env, jclass, jbyteArray bytes,
                                                                   jint length)
{
    // One zero byte beyond the array's content: an empty array still gives a vector of size 1,
    // whose data() is a real pointer.
    std::vector<unsigned char> copyOf(static_cast<size_t>(env->GetArrayLength(bytes)) + 1);
    env->GetByteArrayRegion(bytes, 0, env->GetArrayLength(bytes), reinterpret_cast<jbyte*>(copyOf.data()));
    return GetJavaBERObject(env, copyOf.data(), static_cast<unsigned int>(length));
}
