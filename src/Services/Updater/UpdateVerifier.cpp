/*
 * Verifies a downloaded update. Strict Base64 decodes the key and signature, and Qt computes the
 * SHA-256 digest, which must match the manifest's lowercase hex exactly. An Ed25519 signature over
 * the raw 32-byte digest is then checked with libcrypto functions looked up by name on first use.
 * `verifyArchiveFile` reads the file whole, checks its length against the announced size, and
 * hands the bytes to `verifyUpdate`.
 */
#include "Services/Updater/UpdateVerifier.h"

#include "Base/SharedLibrary.h"

#include <QCryptographicHash>
#include <QFile>

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace vesk {

namespace {

// Maps every byte to its 6-bit alphabet index; 0xFF marks any other byte, '=' included. The table
// is built at compile time.
constexpr std::array<std::uint8_t, 256> base64Values()
{
    std::array<std::uint8_t, 256> table{};
    for (auto &v : table)
        v = 0xFF;
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    return table;
}

constexpr auto kBase64 = base64Values();

}  // namespace

std::optional<std::vector<std::uint8_t>> decodeStrictBase64(std::string_view text)
{
    const std::size_t n = text.size();
    if (n % 4 != 0)
        return std::nullopt;
    std::size_t padding = 0;
    // Padding is counted only at the very end; an '=' anywhere else hits 0xFF in the table and
    // fails.
    if (n >= 1 && text[n - 1] == '=')
        padding = (n >= 2 && text[n - 2] == '=') ? 2 : 1;
    std::vector<std::uint8_t> out;
    out.reserve(n / 4 * 3);
    for (std::size_t i = 0; i < n; i += 4) {
        const bool last = i + 4 == n;
        std::uint32_t group = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const unsigned char c = static_cast<unsigned char>(text[i + j]);
            // Padded positions shift in zero bits, so the group still holds 24 bits and the byte
            // shifts below stay aligned.
            if (last && j >= 4 - padding) {
                group <<= 6;
                continue;
            }
            const std::uint8_t v = kBase64[c];
            if (v == 0xFF)
                return std::nullopt;  // "=" before the end included
            group = group << 6 | v;
        }
        // A full group yields three bytes, one '=' yields two, and two '=' yield one; for example,
        // a final "Q===" is impossible because padding stops at 2.
        out.push_back(static_cast<std::uint8_t>(group >> 16));
        if (!last || padding < 2)
            out.push_back(static_cast<std::uint8_t>(group >> 8));
        if (!last || padding < 1)
            out.push_back(static_cast<std::uint8_t>(group));
    }
    return out;
}

namespace {

// libcrypto is loaded the first time a signature is checked, which is rare, instead of at start,
// where it would cost the running process over a megabyte of resident memory for good.
struct Crypto : LibraryTable {
    using LibraryTable::LibraryTable;
    // Each member binds the named libcrypto symbol, with the type of the header's declaration.
    Function<decltype(EVP_PKEY_new_raw_public_key)> newRawPublicKey{this, "EVP_PKEY_new_raw_public_key"};
    Function<decltype(EVP_PKEY_free)> freeKey{this, "EVP_PKEY_free"};
    Function<decltype(EVP_MD_CTX_new)> newContext{this, "EVP_MD_CTX_new"};
    Function<decltype(EVP_MD_CTX_free)> freeContext{this, "EVP_MD_CTX_free"};
    Function<decltype(EVP_DigestVerifyInit)> verifyInit{this, "EVP_DigestVerifyInit"};
    Function<decltype(EVP_DigestVerify)> verify{this, "EVP_DigestVerify"};
};

const Crypto *crypto() { return loadedLibrary<Crypto>({"libcrypto.so.3"}); }

}  // namespace

std::array<std::uint8_t, 32> sha256Digest(std::string_view bytes)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    const QByteArray result = hash.result();
    std::array<std::uint8_t, 32> digest{};
    // Qt's SHA-256 result is 32 bytes, so it fills the array exactly.
    std::copy(result.begin(), result.end(), digest.begin());
    return digest;
}

std::string hexDigest(const std::array<std::uint8_t, 32> &digest)
{
    static constexpr char digits[] = "0123456789abcdef";
    // High nibble first: a byte 0xA5 becomes "a5", so 32 bytes give 64 digits.
    std::string hex(64, '0');
    for (std::size_t i = 0; i < digest.size(); ++i) {
        hex[2 * i] = digits[digest[i] >> 4];
        hex[2 * i + 1] = digits[digest[i] & 0xF];
    }
    return hex;
}

bool verifyUpdate(std::string_view bytes, std::string_view sha256Hex, std::string_view signatureBase64,
                  std::string_view publicKeyBase64)
{
    const auto digest = sha256Digest(bytes);
    // The comparison is exact, so an uppercase or shorter digest text fails.
    if (hexDigest(digest) != sha256Hex)
        return false;
    const auto key = decodeStrictBase64(publicKeyBase64);
    const auto signature = decodeStrictBase64(signatureBase64);
    // Raw Ed25519 public keys are 32 bytes and signatures 64 bytes; any other length is refused
    // before libcrypto is called.
    if (!key || key->size() != 32 || !signature || signature->size() != 64)
        return false;
    const Crypto *c = crypto();
    if (!c)
        return false;  // nothing can be verified, so nothing is installed
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        c->newRawPublicKey(EVP_PKEY_ED25519, nullptr, key->data(), key->size()), c->freeKey);
    if (!pkey)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(c->newContext(), c->freeContext);
    // Ed25519 takes no separate digest algorithm, hence the null type, and needs the one-shot
    // EVP_DigestVerify. The signed message is the digest itself.
    if (!context || c->verifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return false;
    // Only 1 means the signature is valid; 0 or a negative error both give false.
    return c->verify(context.get(), signature->data(), signature->size(), digest.data(), digest.size()) == 1;
}

ArchiveVerdict verifyArchiveFile(const std::string &path, std::string_view sha256Hex, std::string_view signatureBase64,
                                 std::string_view publicKeyBase64, std::optional<std::int64_t> size)
{
    QFile file(QString::fromStdString(path));
    // A failure to open or read is reported as `readError`, which the caller treats differently
    // from a failed check.
    if (!file.open(QIODevice::ReadOnly))
        return {false, file.errorString().toStdString()};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {false, file.errorString().toStdString()};
    // A length mismatch returns ok false with no read error, so it counts as failed verification.
    if (size && bytes.size() != *size)
        return {};
    return {verifyUpdate(std::string_view(bytes.constData(), std::size_t(bytes.size())), sha256Hex, signatureBase64,
                         publicKeyBase64),
            std::nullopt};
}

}  // namespace vesk
