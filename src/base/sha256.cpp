/*
 * Computes SHA-256 digests through OpenSSL's EVP interface, either in one call for bytes in memory
 * or in 64 KiB reads for an open file, and turns the digest into lowercase hex.
 */
#include "base/sha256.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace zv {
namespace {

std::string hexOf(const unsigned char* digest, unsigned int length)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * length);
    for (unsigned int k = 0; k < length; ++k) {
        // High nibble first, so a byte 0xAB gives "ab".
        text += digits[digest[k] >> 4];
        text += digits[digest[k] & 15];
    }
    return text;
}

struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

std::string sha256Hex(std::string_view bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    return hexOf(digest, length);
}

std::optional<std::string> sha256HexOfFile(int fd, std::uintmax_t maxBytes)
{
    // The deleter frees the context on every early return.
    const std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
    char chunk[1 << 16];
    std::uintmax_t total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        // A read interrupted by a signal is retried, not treated as failure.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        total += static_cast<std::uintmax_t>(n);
        // Checked before hashing the chunk, so a file even one byte over maxBytes gives none; a
        // maxBytes of 0 accepts only an empty remainder.
        if (total > maxBytes) return std::nullopt;
        if (EVP_DigestUpdate(context.get(), chunk, static_cast<size_t>(n)) != 1) return std::nullopt;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return std::nullopt;
    return hexOf(digest, length);
}

}  // namespace zv
