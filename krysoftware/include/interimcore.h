// Stand-ins for the core's crypto exception and error codes, used until the
// foundation services are part of the build.  Same names and constructor
// shapes, so the code that raises them does not change when they go.
#ifndef KRYSOFTWARE_INTERIMCORE_H
#define KRYSOFTWARE_INTERIMCORE_H

#include <string>

#define TRV_ERR_INVALID_ARGUMENT 571002
#define TRVKRY_ERR_INVALID_ALGORITHM 572004
#define TRVKRY_ERR_ALGORITHM_INIT_FAILED 572005
#define TRVKRY_ERR_ALGORITHM_NOT_SUPPORTED 572006
#define TRVKRY_ERR_INVALID_KEY 572007
#define TRVKRY_ERR_KEY_INIT_FAILED 572008
#define TRVKRY_ERR_RANDOMDATAGEN_FAILED 572009
#define TRVKRY_ERR_PUBLICKEYGEN_FAILED 572010
#define TRVKRY_ERR_DIGEST_FAILED 572012
#define TRVKRY_ERR_SIGNATURE_FAILED 572014
#define TRVKRY_ERR_VERIFICATION_FAILED 572015
#define TRVKRY_ERR_ENCRYPTION_FAILED 572016
#define TRVKRY_ERR_DECRYPTION_FAILED 572017
#define TRVKRY_ERR_ENCODE_FAILED 572018
#define TRVKRY_ERR_DECODE_FAILED 572019

class TRVKRYException {
public:
    TRVKRYException(const std::string& file, int line, int code, const std::string& message)
        : file_(file), line_(line), code_(code), message_(message)
    {
    }
    TRVKRYException(const std::string& file, int line, int code, const std::string& function,
                    int returnCode)
        : TRVKRYException(file, line, code, function + "() returned error " + std::to_string(returnCode))
    {
    }
    virtual ~TRVKRYException() = default;

    int getError() const { return code_; }
    const std::string& getMessage() const { return message_; }
    const std::string& getFile() const { return file_; }
    int getLine() const { return line_; }

private:
    std::string file_;
    int line_;
    int code_;
    std::string message_;
};

#endif
