// The handshake table: which record or handshake message each side admits
// in each handshake state, on what condition, what handles it and which
// state follows.  SSL_Receive looks every handshake message, change cipher
// spec and application record up here; what no row admits draws alert
// (2, 10) and SSL_ERR_BAD_MESSAGE.  Alerts are read outside the table, but
// a warning is offered to it (record 21, message = its description) and
// ignored when no row admits it.
#ifndef SSLV3TABLE_H
#define SSLV3TABLE_H

#include <cstdint>

struct SSLState;

// A handshake message or a record as the table sees it.
struct SSLMessage {
    int record;                  // content type
    int type;                    // handshake type; an alert's description; else SSL_ANY_MESSAGE
    const unsigned char* body;   // handshake body, alert, change cipher spec or application data
    uint32_t length;
    const unsigned char* whole;  // a handshake message with its header, as the Finished hashes take it
    uint32_t wholeLength;
    char* buffer;                // the caller's buffer for application data, or null
    int size;
};

enum : int { SSL_ANY_MESSAGE = -1 };
enum : unsigned char { SSL_SIDE_CLIENT = 0, SSL_SIDE_SERVER = 1 };
enum : unsigned char { SSL_STATE_KEPT = 0xFF };  // the handler has set the state

typedef bool (*SSLAdmits)(const SSLState& state, const SSLMessage& message);
// 0 to go on, a positive count of application bytes that ends the call, or
// a negative code.
typedef int (*SSLHandler)(SSLState* state, const SSLMessage& message);

struct SSLHandshakeRow {
    unsigned char side;
    unsigned char state;
    int record;
    int message;
    SSLAdmits admitted;  // null: always
    SSLHandler handler;
    unsigned char next;
};

// Runs the row that admits the message; a handshake message of a type
// already accepted in this handshake is admitted by none.
int SSL_Dispatch(SSLState* state, const SSLMessage& message);
// A warning alert: its row's result, or 0 when no row admits it.
int SSL_OfferWarning(SSLState* state, const SSLMessage& message);

// True once a handshake message of the type was accepted in this handshake.
bool SSL_Accepted(const SSLState& state, int type);

// Handlers of the rows.
int RcvV3ServerHello(SSLState* state, const SSLMessage& message);
int RcvV3Certificate(SSLState* state, const SSLMessage& message);
int RcvV3ServerKeyExchange(SSLState* state, const SSLMessage& message);
int RcvV3CertificateRequest(SSLState* state, const SSLMessage& message);
int RcvV3ServerDone(SSLState* state, const SSLMessage& message);
int RcvChangeCipherSpec(SSLState* state, const SSLMessage& message);
int RcvV3Finished(SSLState* state, const SSLMessage& message);
int ProcessAlertMsg(SSLState* state, const SSLMessage& message);
int SSL_RestartHandshake(SSLState* state, const SSLMessage& message);
int SSL_AcceptData(SSLState* state, const SSLMessage& message);
int SSL_IgnoreMessage(SSLState* state, const SSLMessage& message);

// Conditions of the client's rows that read the server's messages.
bool SSL_ServerHelloResumes(const SSLState& state, const SSLMessage& message);
bool SSL_ServerHelloVersionOffered(const SSLState& state, const SSLMessage& message);
bool SSL_ExportKeyWithin512(const SSLState& state, const SSLMessage& message);

#endif
