/*
 * Makes and reads the web server's TLS certificate with OpenSSL. EnsureMade keeps an existing pair
 * of files; otherwise it makes a P-256 key and a self-signed certificate that names this host, its
 * reachable addresses and the loopback ones, and writes the key and then the certificate, each
 * through a temporary file. ReadFacts loads a PEM certificate and derives what a person compares:
 * its SHA-256 fingerprint, the pin of its public key and its alternative names. OpenSSL objects
 * live in unique_ptr types that call the matching free function, and failures are thrown, then
 * turned into error text by each public method.
 */
#include "web/ServerCertificate.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "services/Utilities.h"

namespace vistrelon::web {

namespace {

// Lets unique_ptr release an OpenSSL object with the library's own free function, given as a
// template argument, so each handle type below needs no lambda.
template <auto Free>
struct Deleter {
  template <typename T>
  void operator()(T* p) const {
    Free(p);
  }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO_free_all>>;
using Extension = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION_free>>;
using Number = std::unique_ptr<BIGNUM, Deleter<BN_free>>;
using Names = std::unique_ptr<GENERAL_NAMES, Deleter<GENERAL_NAMES_free>>;

// OPENSSL_free is a macro, so it is wrapped in a function whose address can serve as a template
// argument.
void CryptoFree(unsigned char* p) {
  OPENSSL_free(p);
}

constexpr const char* kCertificateName = "certificate.pem";
constexpr const char* kKeyName = "key.pem";
constexpr long kValidDays = 3650;

// The catch blocks of EnsureMade and ReadFacts turn these exceptions into errorText.
[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what);
}

// Copies the memory BIO's whole contents by length, since BIO_get_mem_data hands back a pointer
// into the BIO rather than a terminated string.
std::string BioText(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(size));
}

// Written whole or not at all, with the mode from its first byte.
void WriteFileAtomically(const std::string& file, const std::string& text, mode_t mode) {
  const std::string temp = file + ".new";
  ::unlink(temp.c_str());
  // O_EXCL demands a new file and O_NOFOLLOW refuses a link in the temporary name's place, so the
  // text never goes into a file that existed before; a leftover temporary file was removed just
  // above.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) Fail("cannot write " + temp + ": " + SystemErrorText(errno));
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // An interrupted call is retried, and a short write continues from where it stopped.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      Fail("cannot write " + temp + ": " + SystemErrorText(error));
    }
    done += static_cast<std::size_t>(n);
  }
  ::fchmod(fd, mode);
  // The mode given to open is narrowed by the umask, so fchmod sets it exactly. The data is
  // flushed before rename, so the final name never points at contents not yet on disk.
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  // rename replaces file in one step; on any failure the temporary file is removed and file keeps
  // whatever it held.
  if (!synced || ::rename(temp.c_str(), file.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    Fail("cannot write " + file + ": " + SystemErrorText(error));
  }
}

void AddExtension(X509* certificate, int nid, const std::string& value) {
  // Issuer and subject are both this certificate, which signs itself; with no configuration
  // database the value is taken as written.
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  Extension extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str()));
  if (!extension || !X509_add_ext(certificate, extension.get(), -1))
    Fail("the certificate's extension " + std::string(OBJ_nid2sn(nid)) + " was refused");
}

// A name the alternative names may hold: letters, digits, dots and dashes only.
bool PlainHostName(const std::string& name) {
  // 253 characters is the longest written DNS name; a name that fails this check still serves as
  // the common name but is left out of the alternative names.
  if (name.empty() || name.size() > 253) return false;
  for (const char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return false;
  return true;
}

Certificate MakeCertificate(EVP_PKEY* key) {
  Certificate certificate(X509_new());
  if (!certificate) Fail("out of memory");
  // Version 2 here is X.509 version 3, the one that carries extensions.
  X509_set_version(certificate.get(), 2);
  Number serial(BN_new());
  // 127 random bits keep the serial positive and within the 20 bytes a serial may take.
  if (!serial || !BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) ||
      !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate.get())))
    Fail("no random serial number");
  // An hour back, for clocks a little behind this one.
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
  // 3650 days is 315,360,000 seconds from now.
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), kValidDays * 24 * 3600);
  X509_set_pubkey(certificate.get(), key);
  const std::string host = ServerCertificate::HostName();
  X509_NAME* name = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>("Vistrelon"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(host.c_str()), -1, -1, 0);
  // Issuer and subject are the same name, as the certificate is self-signed.
  X509_set_issuer_name(certificate.get(), name);
  std::string names = "DNS:localhost,IP:127.0.0.1,IP:::1";
  if (PlainHostName(host) && host != "localhost") names = "DNS:" + host + "," + names;
  for (const auto& address : ServerCertificate::HostAddresses()) names += ",IP:" + address;
  // Marked as no CA, so it can sign no other certificate, and usable only for a TLS server.
  AddExtension(certificate.get(), NID_basic_constraints, "critical,CA:FALSE");
  AddExtension(certificate.get(), NID_key_usage, "critical,digitalSignature");
  AddExtension(certificate.get(), NID_ext_key_usage, "serverAuth");
  AddExtension(certificate.get(), NID_subject_alt_name, names);
  // SHA-256 with the EC key gives an ECDSA signature.
  if (!X509_sign(certificate.get(), key, EVP_sha256())) Fail("the certificate was not signed");
  return certificate;
}

// Example: the bytes 0x0A and 0xFF give "0A:FF"; a 32-byte SHA-256 digest gives 95 characters.
std::string Hex(const unsigned char* data, unsigned size) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned i = 0; i < size; ++i) {
    if (i) text += ':';
    text += kHex[data[i] >> 4];
    text += kHex[data[i] & 15];
  }
  return text;
}

}  // namespace

CertificateFiles ServerCertificate::MadeFiles(const std::string& folder) {
  const std::string base = SetTrailingBackslash(true, folder);
  return {base + kCertificateName, base + kKeyName};
}

bool ServerCertificate::EnsureMade(const std::string& folder, CertificateFiles& files,
                                   std::string& errorText) {
  errorText.clear();
  try {
    files = MadeFiles(folder);
    std::error_code ec;
    // Both files must exist for the pair to be kept; with either one missing, both are made anew.
    // A check that fails counts as missing.
    if (std::filesystem::exists(files.certificate, ec) && std::filesystem::exists(files.key, ec))
      return true;
    std::filesystem::create_directories(folder, ec);
    if (ec) Fail("cannot make the folder " + folder + ": " + ec.message());
    ::chmod(folder.c_str(), 0700);
    Key key(EVP_EC_gen("P-256"));
    if (!key) Fail("no key was made");
    const Certificate certificate = MakeCertificate(key.get());
    Bio keyText(BIO_new(BIO_s_mem())), certificateText(BIO_new(BIO_s_mem()));
    // No cipher is given, so the private key's PEM is stored unencrypted.
    if (!keyText || !certificateText ||
        !PEM_write_bio_PrivateKey(keyText.get(), key.get(), nullptr, nullptr, 0, nullptr,
                                  nullptr) ||
        !PEM_write_bio_X509(certificateText.get(), certificate.get()))
      Fail("the certificate could not be written out");
    // The key first: a certificate without its key would be kept and never work.
    WriteFileAtomically(files.key, BioText(keyText.get()), 0600);
    WriteFileAtomically(files.certificate, BioText(certificateText.get()), 0644);
    return true;
  } catch (const std::exception& e) {
    // Any exception, thrown by Fail or by the library, becomes errorText and a false answer; files
    // still holds the paths.
    errorText = std::string("MakeServerCertificate exception: ") + e.what();
    return false;
  }
}

bool ServerCertificate::ReadFacts(const std::string& certificateFile, CertificateFacts& facts,
                                  std::string& errorText) {
  errorText.clear();
  facts = {};
  try {
    Bio file(BIO_new_file(certificateFile.c_str(), "r"));
    if (!file) Fail("cannot read " + certificateFile + ": " + SystemErrorText(errno));
    Certificate certificate(PEM_read_bio_X509(file.get(), nullptr, nullptr, nullptr));
    if (!certificate) Fail(certificateFile + " holds no PEM certificate");
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    // The fingerprint covers the certificate's whole DER encoding, so any change to the
    // certificate changes it.
    if (!X509_digest(certificate.get(), EVP_sha256(), digest, &size))
      Fail("the certificate's fingerprint could not be computed");
    facts.fingerprint = Hex(digest, size);
    // The pin is of the whole SubjectPublicKeyInfo (algorithm and key), as browsers take it.
    unsigned char* info = nullptr;
    // Given a null pointer, i2d allocates the DER buffer itself; ownedInfo frees it on every path
    // out.
    const int infoSize = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(certificate.get()), &info);
    const std::unique_ptr<unsigned char, Deleter<CryptoFree>> ownedInfo(info);
    if (infoSize <= 0 ||
        !EVP_Digest(info, static_cast<std::size_t>(infoSize), digest, &size, EVP_sha256(), nullptr))
      Fail("the certificate's public key could not be read");
    unsigned char base64[2 * EVP_MAX_MD_SIZE];
    // 32 digest bytes give 44 base64 characters, padding included; the buffer holds twice the
    // largest digest.
    const int length = EVP_EncodeBlock(base64, digest, static_cast<int>(size));
    facts.pin.assign(reinterpret_cast<const char*>(base64), static_cast<std::size_t>(length));
    Names names(static_cast<GENERAL_NAMES*>(
        X509_get_ext_d2i(certificate.get(), NID_subject_alt_name, nullptr, nullptr)));
    // names is null when the certificate has no alternative names, which leaves facts.names empty;
    // name types other than DNS and IP are skipped.
    for (int i = 0; names && i < sk_GENERAL_NAME_num(names.get()); ++i) {
      const GENERAL_NAME* name = sk_GENERAL_NAME_value(names.get(), i);
      if (name->type == GEN_DNS) {
        const ASN1_IA5STRING* dns = name->d.dNSName;
        facts.names.push_back("DNS:" + std::string(reinterpret_cast<const char*>(dns->data),
                                                   static_cast<std::size_t>(dns->length)));
      } else if (name->type == GEN_IPADD) {
        const ASN1_OCTET_STRING* ip = name->d.iPAddress;
        char text[INET6_ADDRSTRLEN] = {};
        // An address of any other length is listed as a bare "IP:".
        if (ip->length == 4 || ip->length == 16)
          ::inet_ntop(ip->length == 4 ? AF_INET : AF_INET6, ip->data, text, sizeof text);
        facts.names.push_back(std::string("IP:") + text);
      }
    }
    return true;
  } catch (const std::exception& e) {
    errorText = std::string("ReadCertificateFacts exception: ") + e.what();
    return false;
  }
}

std::string ServerCertificate::HostName() {
  char name[256] = {};
  // One byte is held back and the buffer is zeroed, so the name ends in NUL even when cut short; a
  // failed or empty answer gives "localhost".
  if (::gethostname(name, sizeof name - 1) != 0 || !name[0]) return "localhost";
  return name;
}

std::vector<std::string> ServerCertificate::HostAddresses() {
  std::vector<std::string> addresses;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return addresses;
  const std::unique_ptr<ifaddrs, Deleter<freeifaddrs>> owned(list);
  for (const ifaddrs* a = list; a; a = a->ifa_next) {
    // Skips entries without an address, loopback interfaces and interfaces that are down.
    if (!a->ifa_addr || (a->ifa_flags & IFF_LOOPBACK) || !(a->ifa_flags & IFF_UP)) continue;
    char text[INET6_ADDRSTRLEN] = {};
    if (a->ifa_addr->sa_family == AF_INET) {
      ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr, text,
                  sizeof text);
    } else if (a->ifa_addr->sa_family == AF_INET6) {
      const auto* v6 = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
      // Link-local addresses need an interface name a browser's address cannot carry.
      if (IN6_IS_ADDR_LINKLOCAL(&v6->sin6_addr)) continue;
      ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    } else {
      continue;
    }
    bool seen = false;
    // An address already found on an earlier entry is listed only once, so the list keeps the
    // order in which addresses first appear.
    for (const auto& known : addresses) seen = seen || known == text;
    if (!seen) addresses.emplace_back(text);
  }
  return addresses;
}

}  // namespace vistrelon::web
