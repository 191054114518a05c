// The certificate made for this host: ECDSA P-256, its names, a key only its owner reads, kept
// once made (a phone that trusted it keeps trusting it), and its facts as `web info` prints them.
#include "web/ServerCertificate.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>

#include "support/TestSupport.h"

namespace vistrelon::web {
namespace {

TEST(ServerCertificateTest, IsMadeOncePrivatelyAndDescribedByItsPinAndFingerprint) {
  testsupport::TempDir home;
  const std::string folder = home.Path() + "Data/web";
  CertificateFiles files;
  std::string error;
  ASSERT_TRUE(ServerCertificate::EnsureMade(folder, files, error)) << error;
  struct stat key {
  }, dir{};
  ASSERT_EQ(::stat(files.key.c_str(), &key), 0);
  ASSERT_EQ(::stat(folder.c_str(), &dir), 0);
  EXPECT_EQ(key.st_mode & 0777, 0600u);
  EXPECT_EQ(dir.st_mode & 0777, 0700u);

  CertificateFacts facts;
  ASSERT_TRUE(ServerCertificate::ReadFacts(files.certificate, facts, error)) << error;
  EXPECT_TRUE(std::regex_match(facts.fingerprint, std::regex("([0-9A-F]{2}:){31}[0-9A-F]{2}")))
      << facts.fingerprint;
  // The pin as browsers take it: the SHA-256 of the DER SubjectPublicKeyInfo, in base64.
  std::string pin;
  ASSERT_EQ(testsupport::RunCommand(
                {"sh", "-c",
                 "openssl x509 -in '" + files.certificate +
                     "' -pubkey -noout | openssl pkey -pubin -outform der | openssl dgst -sha256 "
                     "-binary | base64"},
                pin),
            0);
  EXPECT_EQ(facts.pin + "\n", pin);
  const auto has = [&](const std::string& name) {
    return std::find(facts.names.begin(), facts.names.end(), name) != facts.names.end();
  };
  EXPECT_TRUE(has("DNS:localhost"));
  EXPECT_TRUE(has("IP:127.0.0.1"));
  EXPECT_TRUE(has("IP:::1"));
  for (const auto& address : ServerCertificate::HostAddresses()) EXPECT_TRUE(has("IP:" + address));

  std::string out;
  ASSERT_EQ(testsupport::RunCommand(
                {"openssl", "x509", "-in", files.certificate, "-noout", "-text"}, out),
            0);
  EXPECT_NE(out.find("prime256v1"), std::string::npos) << out;
  EXPECT_NE(out.find("TLS Web Server Authentication"), std::string::npos) << out;

  // Kept as it is on the next start.
  ASSERT_TRUE(ServerCertificate::EnsureMade(folder, files, error)) << error;
  CertificateFacts again;
  ASSERT_TRUE(ServerCertificate::ReadFacts(files.certificate, again, error)) << error;
  EXPECT_EQ(again.fingerprint, facts.fingerprint);
}

TEST(ServerCertificateTest, AFileThatIsNoCertificateIsSaidInWords) {
  testsupport::TempDir home;
  std::ofstream(home.Path() + "x.pem") << "not a certificate";
  CertificateFacts facts;
  std::string error;
  EXPECT_FALSE(ServerCertificate::ReadFacts(home.Path() + "x.pem", facts, error));
  EXPECT_NE(error.find("ReadCertificateFacts exception: "), std::string::npos);
  EXPECT_NE(error.find("holds no PEM certificate"), std::string::npos) << error;
  EXPECT_FALSE(ServerCertificate::ReadFacts(home.Path() + "missing.pem", facts, error));
  EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

}  // namespace
}  // namespace vistrelon::web
