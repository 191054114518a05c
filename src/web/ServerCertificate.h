// The web server's certificate: a configured one, or one made on the first start for this host
// (ECDSA P-256, self-signed, its names and addresses) and kept under the data folder, with what a
// phone user compares before trusting it.
#pragma once

#include <string>
#include <vector>

namespace vistrelon::web {

struct CertificateFiles {
  std::string certificate;  // PEM
  std::string key;          // PEM, readable by its owner only
};

// What identifies a certificate to a person and to a browser.
struct CertificateFacts {
  std::string fingerprint;         // SHA-256 of the certificate, colon-separated upper-case hex
  std::string pin;                 // SHA-256 of its public key (SubjectPublicKeyInfo), base64
  std::vector<std::string> names;  // its subject alternative names, as "DNS:x" and "IP:y"
};

class ServerCertificate {
 public:
  // The files of the certificate made for this host in folder (Data/web/).
  static CertificateFiles MadeFiles(const std::string& folder);

  // Makes a certificate for this host in folder unless it holds one already, which is kept: a
  // phone that trusted it goes on trusting it. The folder is made private, the key file has
  // mode 0600 from its first byte. "MakeServerCertificate exception: " + message.
  static bool EnsureMade(const std::string& folder, CertificateFiles& files,
                         std::string& errorText);

  // Reads a PEM certificate's facts. "ReadCertificateFacts exception: " + message.
  static bool ReadFacts(const std::string& certificateFile, CertificateFacts& facts,
                        std::string& errorText);

  // This host's name and its addresses that others may reach (not the loopback ones), for the
  // certificate's names and for the addresses to open.
  static std::string HostName();
  static std::vector<std::string> HostAddresses();
};

}  // namespace vistrelon::web
