/*
 * The secure-socket interface of libtrvsock.so: environments (key database,
 * cipher and protocol settings, callbacks) and one connection handle per TCP
 * connection, configured through typed attributes.
 *
 * Every trv_ function returns TRV_OK (0) or one of the public codes below,
 * whose texts trv_strerror gives; none lets an exception out.  Attribute
 * identifiers are passed in the width of their family: a function receives
 * and compares only that many bits.
 *
 * The handle records are laid out below so that their sizes and order are
 * fixed; applications treat the handles as opaque and never change a field.
 *
 * This header compiles as C and as C++.
 */
#ifndef TRVSSL_H
#define TRVSSL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TRVSSL_EXPORT __attribute__((visibility("default")))

/* Public return codes. */
enum {
    TRV_OK = 0,
    TRV_INVALID_HANDLE = 1,
    TRV_API_NOT_AVAILABLE = 2,
    TRV_INTERNAL_ERROR = 3,
    TRV_INSUFFICIENT_STORAGE = 4,
    TRV_INVALID_STATE = 5,
    TRV_KEY_LABEL_NOT_FOUND = 6,
    TRV_CERTIFICATE_NOT_AVAILABLE = 7,
    TRV_ERROR_CERT_VALIDATION = 8,
    TRV_ERROR_CRYPTO = 9,
    TRV_ERROR_ASN = 10,
    TRV_ERROR_LDAP = 11,
    TRV_ERROR_UNKNOWN_ERROR = 12,
    TRV_OPEN_CIPHER_ERROR = 101,
    TRV_KEYFILE_IO_ERROR = 102,
    TRV_KEYFILE_INVALID_FORMAT = 103,
    TRV_KEYFILE_DUPLICATE_KEY = 104,
    TRV_KEYFILE_DUPLICATE_LABEL = 105,
    TRV_BAD_FORMAT_OR_INVALID_FORMAT = 106,
    TRV_KEYFILE_CERT_EXPIRED = 107,
    TRV_ERROR_LOAD_TRVLIB = 108,
    TRV_NO_KEYFILE_PASSWORD = 201,
    TRV_KEYRING_OPEN_ERROR = 202,
    TRV_RSA_TEMP_KEY_PAIR = 203,
    TRV_CLOSE_FAILED = 301,
    TRV_ERROR_BAD_DATE = 401,
    TRV_ERROR_NO_CIPHERS = 402,
    TRV_ERROR_NO_CERTIFICATE = 403,
    TRV_ERROR_BAD_CERTIFICATE = 404,
    TRV_ERROR_UNSUPPORTED_CERTIFICATE_TYPE = 405,
    TRV_ERROR_IO = 406,
    TRV_ERROR_BAD_KEYFILE_LABEL = 407,
    TRV_ERROR_BAD_KEYFILE_PASSWORD = 408,
    TRV_ERROR_BAD_KEY_LEN_FOR_EXPORT = 409,
    TRV_ERROR_BAD_MESSAGE = 410,
    TRV_ERROR_BAD_MAC = 411,
    TRV_ERROR_UNSUPPORTED = 412,
    TRV_ERROR_BAD_CERT_SIG = 413,
    TRV_ERROR_BAD_CERT = 414,
    TRV_ERROR_BAD_PEER = 415,
    TRV_ERROR_PERMISSION_DENIED = 416,
    TRV_ERROR_SELF_SIGNED = 417,
    TRV_ERROR_NO_READ_FUNCTION = 418,
    TRV_ERROR_NO_WRITE_FUNCTION = 419,
    TRV_ERROR_SOCKET_CLOSED = 420,
    TRV_ERROR_BAD_V2_CIPHER = 421,
    TRV_ERROR_BAD_V3_CIPHER = 422,
    TRV_ERROR_BAD_SEC_TYPE = 423,
    TRV_ERROR_BAD_SEC_TYPE_COMBINATION = 424,
    TRV_ERROR_HANDLE_CREATION_FAILED = 425,
    TRV_ERROR_INITIALIZATION_FAILED = 426,
    TRV_ERROR_LDAP_NOT_AVAILABLE = 427,
    TRV_ERROR_NO_PRIVATE_KEY = 428,
    TRV_INVALID_BUFFER_SIZE = 501,
    TRV_WOULD_BLOCK = 502,
    TRV_ERROR_NOT_SSLV3 = 601,
    TRV_MISC_INVALID_ID = 602,
    TRV_ATTRIBUTE_INVALID_ID = 701,
    TRV_ATTRIBUTE_INVALID_LENGTH = 702,
    TRV_ATTRIBUTE_INVALID_ENUMERATION = 703,
    TRV_ATTRIBUTE_INVALID_SID_CACHE = 704,
    TRV_ATTRIBUTE_INVALID_NUMERIC_VALUE = 705
};

/* Attribute identifier families, each in its own width. */
typedef uint8_t TRV_BUFFER_ATTRIBUTE_ID;
typedef uint16_t TRV_NUMERIC_ATTRIBUTE_ID;
typedef uint16_t TRV_ENUM_ATTRIBUTE_ID;
typedef uint16_t TRV_ENUM_VALUE;
typedef uint16_t TRV_CERT_INFO_ATTRIBUTE_ID;
typedef uint16_t TRV_DATA_ATTRIBUTE_ID;
typedef uint16_t TRV_CALLBACK_ATTRIBUTE_ID;
typedef uint16_t TRV_CERT_DATA_ID;
typedef uint8_t TRV_MISC_ID;

/* Buffer attributes (E environment, C connection, R read-only). */
enum {
    TRV_IO_USER_DATA = 200,             /* C */
    TRV_KEYRING_FILE = 201,             /* E */
    TRV_KEYRING_PW = 202,               /* E, until trv_environment_init */
    TRV_KEY_LABEL = 203,                /* E, C */
    TRV_KEYRING_STASH = 204,            /* E */
    TRV_V2_CIPHER_SPECS = 205,          /* E, C: at most 15 characters */
    TRV_V3_CIPHER_SPECS = 206,          /* E, C: at most 31 characters */
    TRV_NEGOTIATED_CIPHER = 207,        /* C, R */
    TRV_NEGOTIATED_PROTOCOL_TEXT = 208, /* C, R: "SSLV2", "SSLV3", "TLSV1", "UNDEFINED" */
    TRV_LDAP_SERVER = 209,              /* E */
    TRV_LDAP_USER = 210,                /* E */
    TRV_LDAP_PASSWORD = 211,            /* E */
    TRV_SESSION_ID = 212,               /* C, R: Base64 */
    TRV_PKCS11_DRIVER_PATH = 213        /* E */
};

/* Numeric attributes. */
enum {
    TRV_SOCKET_FD = 300,          /* C */
    TRV_V2_SESSION_TIMEOUT = 301, /* E: 0..100, default 100 */
    TRV_V3_SESSION_TIMEOUT = 302, /* E: 0..86400, default 86400 */
    TRV_LDAP_PORT = 303,          /* E */
    TRV_V2_SIDCACHE_SIZE = 304,   /* E: 0..2047, default 256 */
    TRV_V3_SIDCACHE_SIZE = 305    /* E: 0..4095, default 512 */
};

/* Enumerated attributes and their values. */
enum {
    TRV_CERT_VALIDATION_MODE = 401, /* E */
    TRV_HANDSHAKE_TYPE = 402,       /* E, C */
    TRV_PROTOCOL_SSLV2 = 403,       /* E, C */
    TRV_PROTOCOL_SSLV3 = 404,       /* E, C */
    TRV_NEGOTIATED_PROTOCOL = 405,  /* C, R */
    TRV_SESSION_ID_STATE = 406,     /* C, R */
    TRV_PROTOCOL_TLSV1 = 407        /* E, C */
};
enum {
    TRV_ENUM_UNDEFINED = 500,
    TRV_CERT_VALIDATION_FULL = 503,
    TRV_CERT_VALIDATION_NONE = 505,
    TRV_HANDSHAKE_CLIENT = 507,
    TRV_HANDSHAKE_SERVER = 508,
    TRV_HANDSHAKE_SERVER_CLIENT_AUTH = 509,
    TRV_PROTOCOL_SSLV2_ENABLED = 510,
    TRV_PROTOCOL_SSLV2_DISABLED = 511,
    TRV_PROTOCOL_SSLV3_ENABLED = 512,
    TRV_PROTOCOL_SSLV3_DISABLED = 513,
    TRV_NEGOTIATED_SSLV2 = 514,
    TRV_NEGOTIATED_SSLV3 = 515,
    TRV_SESSION_ID_NEW = 516,
    TRV_SESSION_ID_REUSED = 517,
    TRV_PROTOCOL_TLSV1_ENABLED = 518,
    TRV_PROTOCOL_TLSV1_DISABLED = 519,
    TRV_NEGOTIATED_TLSV1 = 520
};

/* Certificate information, data and callback attributes. */
enum {
    TRV_PEER_CERT_INFO = 700,        /* C */
    TRV_OWN_CERT_INFO = 701,         /* E, C */
    TRV_SUPPORTED_KEYS_LIST = 720,   /* C */
    TRV_SERVER_ISSUERS_LIST = 721,   /* C */
    TRV_SOCKET_IO_CALLBACKS = 800,   /* E, C: trv_io_callbacks */
    TRV_SID_CACHE_CALLBACKS = 801,   /* E: trv_sid_cache_callbacks, all four */
    TRV_CLIENT_CERT_CALLBACK = 802,  /* E: the trv_client_cert_callback itself */
    TRV_TOKEN_PROMPT_CALLBACKS = 803 /* E, C: trv_token_prompt_callbacks */
};

/* Elements of a certificate data array. */
enum {
    TRV_CERT_DER = 600,
    TRV_CERT_BASE64 = 601,
    TRV_CERT_SERIAL_NUMBER = 602,
    TRV_CERT_SUBJECT_COMMON_NAME = 610,
    TRV_CERT_SUBJECT_LOCALITY = 611,
    TRV_CERT_SUBJECT_STATE_OR_PROVINCE = 612,
    TRV_CERT_SUBJECT_COUNTRY = 613,
    TRV_CERT_SUBJECT_ORGANIZATION = 614,
    TRV_CERT_SUBJECT_ORGANIZATIONAL_UNIT = 615,
    TRV_CERT_SUBJECT_DN_STRING = 616,
    TRV_CERT_SUBJECT_DN_DER = 617,
    TRV_CERT_SUBJECT_POSTAL_CODE = 618,
    TRV_CERT_SUBJECT_EMAIL = 619,
    TRV_CERT_ISSUER_COMMON_NAME = 650,
    TRV_CERT_ISSUER_LOCALITY = 651,
    TRV_CERT_ISSUER_STATE_OR_PROVINCE = 652,
    TRV_CERT_ISSUER_COUNTRY = 653,
    TRV_CERT_ISSUER_ORGANIZATION = 654,
    TRV_CERT_ISSUER_ORGANIZATIONAL_UNIT = 655,
    TRV_CERT_ISSUER_DN_STRING = 656,
    TRV_CERT_ISSUER_DN_DER = 657,
    TRV_CERT_ISSUER_POSTAL_CODE = 658,
    TRV_CERT_ISSUER_EMAIL = 659
};

/* trv_secure_soc_misc. */
enum {
    TRV_MISC_RENEGOTIATE = 100,
    TRV_MISC_DELETE_SESSION_ID = 101
};

/* What a token prompt answers to let the token operation go on. */
enum { TRV_PROMPT_PROCEED = 1501 };

typedef struct trv_environment_record* trv_environment_handle;
typedef struct trv_secure_soc_record* trv_secure_soc_handle;

/* Socket I/O of a connection.  read and write return a byte count (0 or less
 * is a failure); getPeerId names the peer for the session cache; ioctl is
 * called with 900 before and 901 after every trv_secure_soc_init handshake.
 * userData is the connection's copy of TRV_IO_USER_DATA, or null. */
typedef struct trv_io_callbacks {
    int (*read)(int socket, char* buffer, int length, void* userData);
    int (*write)(int socket, char* buffer, int length, void* userData);
    uint32_t (*getPeerId)(int socket, void* userData);
    int (*ioctl)(int socket, int command, void* userData);
} trv_io_callbacks;

/* A serialised session crossing to or from an application session cache. */
typedef struct trv_sid_cache_data {
    uint32_t length;
    unsigned char* data;
} trv_sid_cache_data;

/* An application session cache.  Keys are the session ID in 32 bytes
 * (shorter IDs padded with zero bytes), keyLength is 32 and sessionType 20
 * (SSL 2.0) or 30 (SSL 3.0 and TLS 1.0).  Every non-null result of get is
 * handed back to free.  The callbacks are called from handshaking threads
 * without any lock of the library held. */
typedef struct trv_sid_cache_callbacks {
    trv_sid_cache_data* (*get)(const unsigned char* key, int keyLength, int sessionType);
    void (*put)(const trv_sid_cache_data* session, const unsigned char* key, int keyLength, int sessionType);
    void (*remove)(const unsigned char* key, int keyLength, int sessionType);
    void (*free)(trv_sid_cache_data* session);
} trv_sid_cache_callbacks;

/* PKCS #11 token prompts: TRV_PROMPT_PROCEED tries the token again (for the
 * login prompt with the PIN, NUL-terminated, in the 100-character buffer). */
typedef struct trv_token_prompt_callbacks {
    int (*insertPrompt)(trv_secure_soc_handle connection);
    int (*loginPrompt)(const char* tokenLabel, char* pin, trv_secure_soc_handle connection);
} trv_token_prompt_callbacks;

/* Called when a server asks this client for a certificate: 0 goes on with
 * the connection's TRV_KEY_LABEL (which it may set), TRV_ERROR_NO_CERTIFICATE
 * goes on without a certificate, anything else ends the handshake. */
typedef int (*trv_client_cert_callback)(trv_secure_soc_handle connection);

/* One item of a certificate: the value and its length (strings without
 * their terminating NUL). */
typedef struct trv_cert_data_element {
    TRV_CERT_DATA_ID id;
    void* data;
    int32_t length;
} trv_cert_data_element;

/* A list of strings handed out by the library, which owns it. */
typedef struct trv_string_list {
    char* string;
    struct trv_string_list* next;
} trv_string_list;

/* The part of an environment that every new connection copies. */
typedef struct trv_connection_defaults {
    uint16_t handshakeType;
    char* keyLabel;
    char v2CipherSpecs[16];
    char v3CipherSpecs[32];
    uint32_t protocolFlags; /* bit 0 SSL 2.0, bit 1 SSL 3.0, bit 2 TLS 1.0 */
    trv_io_callbacks ioCallbacks;
    trv_token_prompt_callbacks tokenPromptCallbacks;
} trv_connection_defaults;

/* C++ callers see the core's classes by their own class keys. */
#ifdef __cplusplus
struct TRVContext;
class TRVPKCS11Manager;
struct SSLState;
class TRVSlotManager;
class TRVKeyCertItemContainer;
#define TRV_CORE_CLASS(name) name
#else
struct TRVContext;
struct TRVPKCS11Manager;
struct SSLState;
struct TRVSlotManager;
struct TRVKeyCertItemContainer;
#define TRV_CORE_CLASS(name) struct name
#endif

struct trv_environment_record {
    char eyeCatcher[8]; /* "TRVENV" */
    uint8_t state;      /* 0 open, 1 initialised */
    int32_t v2SessionTimeout;
    int32_t v3SessionTimeout;
    int32_t v2CacheSize;
    int32_t v3CacheSize;
    uint16_t validationMode;
    char* keyringFile;
    char* keyringPassword;
    char* keyringStash;
    char* ldapServer;
    int32_t ldapPort;
    char* ldapUser;
    char* ldapPassword;
    char* pkcs11DriverPath;
    struct TRVContext* context;
    trv_sid_cache_callbacks sidCacheCallbacks;
    trv_client_cert_callback clientCertCallback;
    trv_connection_defaults defaults;
    TRV_CORE_CLASS(TRVPKCS11Manager)* pkcs11Manager;
};

struct trv_secure_soc_record {
    char eyeCatcher[8]; /* "TRVSOC" */
    uint8_t state;      /* 0 new, 1 started, 2 failed: only close is left */
    uint8_t inClientCertCallback;
    struct SSLState* sslState;
    int32_t socket;
    char* ioUserData;
    int32_t ioUserDataLength;
    trv_cert_data_element* ownCertData;
    int32_t ownCertDataCount;
    trv_cert_data_element* peerCertData;
    int32_t peerCertDataCount;
    char* sessionIdBase64;
    uint16_t sessionIdState;
    uint16_t negotiatedProtocol;
    char negotiatedCipher[4];
    trv_string_list* supportedKeysList;
    trv_string_list* serverIssuersList;
    int32_t ownChainLengthSent;
    trv_connection_defaults defaults;
    trv_environment_handle environment;
    /* The slot of the token key chosen as client key, and its items. */
    TRV_CORE_CLASS(TRVSlotManager)* tokenSlotManager;
    TRV_CORE_CLASS(TRVKeyCertItemContainer)* tokenKeyCertItems;
    /* Every slot's manager and items, and the chosen token key. */
    struct SSLTokenKeys* tokenKeys;
};
#undef TRV_CORE_CLASS

/* Environments and connections. */
TRVSSL_EXPORT int trv_environment_open(trv_environment_handle* environment);
TRVSSL_EXPORT int trv_environment_init(trv_environment_handle environment);
TRVSSL_EXPORT int trv_environment_close(trv_environment_handle* environment);
TRVSSL_EXPORT int trv_secure_soc_open(trv_environment_handle environment, trv_secure_soc_handle* connection);
TRVSSL_EXPORT int trv_secure_soc_init(trv_secure_soc_handle connection);
TRVSSL_EXPORT int trv_secure_soc_read(trv_secure_soc_handle connection, char* buffer, int size, int* bytesRead);
TRVSSL_EXPORT int trv_secure_soc_write(trv_secure_soc_handle connection, char* data, int size, int* bytesWritten);
TRVSSL_EXPORT int trv_secure_soc_misc(trv_secure_soc_handle connection, TRV_MISC_ID id);
TRVSSL_EXPORT int trv_secure_soc_close(trv_secure_soc_handle* connection);

/* Attributes; handle is an environment or a connection handle.  Values
 * handed out stay the handle's own until set again or closed. */
TRVSSL_EXPORT int trv_attribute_set_buffer(void* handle, TRV_BUFFER_ATTRIBUTE_ID id, const char* data, int length);
TRVSSL_EXPORT int trv_attribute_get_buffer(void* handle, TRV_BUFFER_ATTRIBUTE_ID id, const char** data, int* length);
TRVSSL_EXPORT int trv_attribute_set_numeric_value(void* handle, TRV_NUMERIC_ATTRIBUTE_ID id, int value);
TRVSSL_EXPORT int trv_attribute_get_numeric_value(void* handle, TRV_NUMERIC_ATTRIBUTE_ID id, int* value);
TRVSSL_EXPORT int trv_attribute_set_enum(void* handle, TRV_ENUM_ATTRIBUTE_ID id, TRV_ENUM_VALUE value);
TRVSSL_EXPORT int trv_attribute_get_enum(void* handle, TRV_ENUM_ATTRIBUTE_ID id, TRV_ENUM_VALUE* value);
TRVSSL_EXPORT int trv_attribute_set_callback(void* handle, TRV_CALLBACK_ATTRIBUTE_ID id, const void* callbacks);
TRVSSL_EXPORT int trv_attribute_get_cert_info(void* handle, TRV_CERT_INFO_ATTRIBUTE_ID id,
                                              trv_cert_data_element** elements, int* count);
TRVSSL_EXPORT int trv_attribute_get_data(void* handle, TRV_DATA_ATTRIBUTE_ID id, trv_string_list** list);
TRVSSL_EXPORT int trv_get_cert_by_label(void* handle, const char* label, trv_cert_data_element** elements,
                                        int* count);
TRVSSL_EXPORT int trv_validate_password(void* handle, const char* label, const char* password);

/* The text of a public code; "Error value unknown" for any other value. */
TRVSSL_EXPORT const char* trv_strerror(int code);

/* The default cipher-spec strings (type 2: SSL 3.0 "6264030609020100" and
 * SSL 2.0 "642"; type 1: "0306020100" and "42"); engine codes.  A callback
 * in the cell the third argument points to answers every later call in
 * their place (a null one gives the defaults back); register it before
 * the first environment opens. */
typedef struct vsl_cipher_info {
    int32_t callerWord;
    char v3CipherSpecs[64];
    char v2CipherSpecs[32];
    int32_t resultWord;
} vsl_cipher_info;
typedef int (*vsl_cipher_info_callback)(int type, vsl_cipher_info* info, void* unused);
TRVSSL_EXPORT int vsl_get_cipher_info(int type, vsl_cipher_info* info, vsl_cipher_info_callback* callback);

/*
 * The vsl_ and zuvo_ interface: one key context for the whole process
 * (vsl_initialize ... vsl_close) and connections set up from a record.
 * These functions return engine codes (0, the negative SSL_ERR_ family and
 * a few small positive key-database codes) and the codes below, never the
 * public codes above.  vsl_initialize, vsl_close, a cipher-info callback
 * and zuvo_user_set change process-wide state: call them while no legacy
 * connection is set up or used.
 */
enum {
    VSL_ERR_BAD_LENGTH = -100,
    VSL_ERR_BAD_HANDLE = -101,
    VSL_ERR_BAD_PROTOCOL_NAME = 102,
    VSL_ERR_BAD_V2_TIMEOUT = 103,
    VSL_ERR_BAD_V3_TIMEOUT = 104
};

/* protocolName: "SSLV2" or "SSL20", "SSLV3" or "SSL30", or "ALL" (its first
 * blank-separated word, any case).  Without a password the stash names it.
 * Timeouts in seconds (SSL 2.0 1..100, SSL 3.0 1..86400; 0 the maximum, -1
 * none).  ldapEnabled 1 uses the directory for CRLs, or with ldapAuthKind
 * 3 switches peer certificate validation off. */
typedef struct vsl_init_data {
    const char* protocolName;
    const char* keyringFile;
    const char* keyringPassword;
    const char* keyringStash;
    int32_t v2Timeout;
    int32_t v3Timeout;
    const char* ldapServer;
    int32_t ldapPort;
    const char* ldapUser;
    const char* ldapPassword;
    int32_t ldapEnabled;
    int32_t ldapAuthKind;
} vsl_init_data;

/* Socket functions: (socket, buffer, length) -> the byte count moved, 0 when
 * the peer closed, below 0 on failure (errno EAGAIN or EWOULDBLOCK: would
 * block). */
typedef int (*vsl_io_function)(int socket, void* buffer, int length);

/* What a connection hands back about its peer: Base64 of the certificate
 * (peerCertBase64Length bytes) and of the session ID, whether the session
 * is new (1) or resumed (0), and the certificate's serial number and name
 * parts.  Every string is the record's, null when absent; the record is the
 * connection's and goes with it. */
typedef struct vsl_session_info {
    char* peerCertBase64;
    int32_t peerCertBase64Length;
    char* sessionIdBase64;
    int32_t newSession;
    char* serialNumber;
    char* subjectCommonName;
    char* subjectLocality;
    char* subjectStateOrProvince;
    char* subjectCountry;
    char* subjectOrganization;
    char* subjectOrganizationalUnit;
    char* issuerCommonName;
    char* issuerLocality;
    char* issuerStateOrProvince;
    char* issuerCountry;
    char* issuerOrganization;
    char* issuerOrganizationalUnit;
} vsl_session_info;

/* One connection's set-up.  handshakeType: 0 client, 1 server, 2 server
 * asking for a client certificate, 3 client without a key of its own
 * (given back as 0).  keyLabel null: the default key.  readFunction and
 * writeFunction serve when no zuvo_user_context is given.  On return status
 * is 0 or the engine code of the failure (-99 for a code outside the
 * set-up's own); after a handshake protocolUsed is "SSLV2" (v2CipherUsed
 * the three bytes of the cipher kind) or "SSLV3" (v3CipherUsed the suite
 * code as two upper-case hexadecimal digits, no NUL). */
typedef struct vsl_soc_init_data {
    int32_t socket;
    int32_t handshakeType;
    const char* keyLabel;
    const char* protocolUsed;
    const char* v2CipherSpecs;
    const char* v3CipherSpecs;
    vsl_io_function readFunction;
    vsl_io_function writeFunction;
    unsigned char v2CipherUsed[3];
    char v3CipherUsed[2];
    int32_t status;
    vsl_session_info* sessionInfo;
} vsl_soc_init_data;

typedef struct vsl_soc_cell* vsl_soc_handle;

/* An application's own socket functions for a connection; getPeerId names
 * the peer for the session cache. */
typedef struct zuvo_user_context {
    uint32_t (*getPeerId)(int socket);
    vsl_io_function read;
    vsl_io_function write;
} zuvo_user_context;

/* The names of a peer certificate, filled and freed by the library in a
 * record the application provides: RFC 2253 strings, the DER of each Name
 * and its parts; a part the name lacks is null, the reserved fields 0. */
typedef struct zuvo_cert_dn_data {
    int32_t reserved;
    char* subjectDN;
    unsigned char* subjectDER;
    int32_t subjectDERLength;
    char* subjectCommonName;
    char* subjectOrganization;
    char* subjectOrganizationUnit;
    char* subjectLocality;
    char* subjectCountry;
    char* subjectPostalCode;
    char* subjectEmail;
    char* issuerDN;
    unsigned char* issuerDER;
    int32_t issuerDERLength;
    char* issuerCommonName;
    char* issuerOrganization;
    char* issuerOrganizationUnit;
    char* issuerLocality;
    char* issuerCountry;
    char* issuerPostalCode;
    char* issuerEmail;
    int32_t trailing[5];
} zuvo_cert_dn_data;

TRVSSL_EXPORT int vsl_initialize(const vsl_init_data* data);
TRVSSL_EXPORT int vsl_close(void);

/* A handle, or null with the reason in data->status. */
TRVSSL_EXPORT vsl_soc_handle vsl_secure_soc_init(vsl_soc_init_data* data);
TRVSSL_EXPORT vsl_soc_handle zuvo_secure_soc_init(vsl_soc_init_data* data, const zuvo_user_context* user);

/* Bytes moved, or a negative code.  After a handshake that failed (in a
 * reset, or one the peer began inside a read) read, write and reset give
 * SSL_ERR_INVALID_STATE (-21): nothing more goes over the connection. */
TRVSSL_EXPORT int vsl_secure_soc_read(vsl_soc_handle handle, char* buffer, int size);
TRVSSL_EXPORT int vsl_secure_soc_write(vsl_soc_handle handle, const char* data, int size);
/* A new SSL 3.0 handshake on the connection (a server asks for it). */
TRVSSL_EXPORT int vsl_secure_soc_reset(vsl_soc_handle handle);
/* id 1: removes the session of a Base64 session ID from the cache. */
TRVSSL_EXPORT int vsl_secure_soc_misc(vsl_soc_handle handle, int id, const char* text);
TRVSSL_EXPORT void vsl_secure_soc_close(vsl_soc_handle handle);

/* The subject name of a key label (null: the default key), freed by the
 * caller with trv_free; null when there is none. */
TRVSSL_EXPORT char* vsl_get_dn_by_label(const char* label);

/* A new zero-filled user context (null when memory runs out), freed with
 * zuvo_destroy_user_context; the setters give 0 or -28 for a null record. */
TRVSSL_EXPORT zuvo_user_context* zuvo_get_user_context(void);
TRVSSL_EXPORT int zuvo_destroy_user_context(zuvo_user_context* user);
TRVSSL_EXPORT int zuvo_set_session_getpeerid_cb(zuvo_user_context* user, uint32_t (*getPeerId)(int socket));
TRVSSL_EXPORT int zuvo_set_session_skread_cb(zuvo_user_context* user, vsl_io_function read);
TRVSSL_EXPORT int zuvo_set_session_skwrite_cb(zuvo_user_context* user, vsl_io_function write);

/* id 101 installs an application session cache (all four callbacks), id
 * 100 goes back to the library's own; -1 for anything else or without
 * vsl_initialize. */
TRVSSL_EXPORT int zuvo_user_set(int id, const trv_sid_cache_callbacks* callbacks);

/* The peer certificate's names: 0, an engine code, or -1 for a null
 * argument or a connection without a peer certificate.  Every record
 * filled is freed with zuvo_free_cert_dn_data. */
TRVSSL_EXPORT int zuvo_get_cert_dn_data(vsl_soc_handle handle, zuvo_cert_dn_data* record);
TRVSSL_EXPORT int zuvo_free_cert_dn_data(vsl_soc_handle handle, zuvo_cert_dn_data* record);

#ifdef __cplusplus
}
#endif

#endif
