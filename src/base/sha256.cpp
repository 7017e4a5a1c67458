#include "base/sha256.h"

#include <openssl/evp.h>

namespace zv {

std::string sha256Hex(std::string_view bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * length);
    for (unsigned int k = 0; k < length; ++k) {
        text += digits[digest[k] >> 4];
        text += digits[digest[k] & 15];
    }
    return text;
}

}  // namespace zv
