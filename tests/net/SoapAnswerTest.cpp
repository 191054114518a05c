#include "net/SoapAnswer.h"

#include <gtest/gtest.h>

#include "net/UsernameToken.h"

namespace vistrelon {
namespace {

std::string Envelope(const std::string& body) {
  return "<?xml version=\"1.0\"?><env:Envelope xmlns:env=\"http://www.w3.org/2003/05/"
         "soap-envelope\"><env:Body>" +
         body + "</env:Body></env:Envelope>";
}

TEST(SoapAnswer, FindsElementsByLocalNameWhateverThePrefix) {
  SoapAnswer answer;
  std::string error;
  ASSERT_TRUE(answer.Read(Envelope("<x:GetStreamUriResponse xmlns:x=\"urn:x\"><x:MediaUri>"
                                   "<y:Uri xmlns:y=\"urn:y\"> rtsp://cam/a?b=1&amp;c=2 </y:Uri>"
                                   "</x:MediaUri></x:GetStreamUriResponse>"),
                          error))
      << error;
  EXPECT_EQ(SoapAnswer::LocalName(answer.Content().name()), "GetStreamUriResponse");
  EXPECT_EQ(SoapAnswer::TextAt(answer.Content(), {"MediaUri", "Uri"}), "rtsp://cam/a?b=1&c=2");
  EXPECT_EQ(SoapAnswer::TextAt(answer.Content(), {"MediaUri", "Missing"}), "");
  EXPECT_FALSE(answer.IsFault());
}

TEST(SoapAnswer, RefusesWhatIsNotASoapAnswerAndSaysWhy) {
  const std::string deep = [] {
    std::string open, close;
    for (int i = 0; i < kMaxSoapDepth + 5; ++i) {
      open += "<a>";
      close += "</a>";
    }
    return Envelope(open + close);
  }();
  struct Case {
    std::string text;
    const char* words;
  } cases[] = {
      {"", "not XML"},
      {"<html><body>Login</body></html>", "not a SOAP envelope"},
      {"<Envelope><Header/></Envelope>", "no Body"},
      {"<?xml version=\"1.0\"?><!DOCTYPE e [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
       "<Envelope><Body><r>&x;</r></Body></Envelope>",
       "document type"},
      {"<!DOCTYPE e [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>"
       "<Envelope><Body><r>&b;</r></Body></Envelope>",
       "document type"},
      {deep, "nested deeper"},
      {"<Envelope><Body><unclosed></Body></Envelope>", "not XML"},
      {std::string(kMaxSoapAnswerBytes + 1, ' '), "larger than"},
  };
  for (const auto& c : cases) {
    SoapAnswer answer;
    std::string error;
    EXPECT_FALSE(answer.Read(c.text, error)) << c.text.substr(0, 80);
    EXPECT_NE(error.find(c.words), std::string::npos) << error;
    EXPECT_FALSE(answer.Content());
  }
  // Nesting right at the limit is still read.
  std::string open, close;
  for (int i = 0; i < kMaxSoapDepth - 3; ++i) {
    open += "<a>";
    close += "</a>";
  }
  SoapAnswer answer;
  std::string error;
  EXPECT_TRUE(answer.Read(Envelope(open + close), error)) << error;
}

TEST(SoapAnswer, TellsALoginFaultFromAnotherFault) {
  const std::string login = Envelope(
      "<env:Fault><env:Code><env:Value>env:Sender</env:Value><env:Subcode><env:Value>"
      "ter:NotAuthorized</env:Value></env:Subcode></env:Code><env:Reason><env:Text>Sender not "
      "Authorized</env:Text></env:Reason></env:Fault>");
  const std::string other = Envelope(
      "<env:Fault><env:Code><env:Value>env:Receiver</env:Value><env:Subcode><env:Value>"
      "ter:ActionNotSupported</env:Value></env:Subcode></env:Code><env:Reason><env:Text>"
      "Optional Action Not Implemented</env:Text></env:Reason></env:Fault>");
  const std::string soap11 =
      "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body><e:Fault>"
      "<faultcode>wsse:FailedAuthentication</faultcode><faultstring>bad login</faultstring>"
      "</e:Fault></e:Body></e:Envelope>";
  SoapAnswer a, b, c;
  std::string error;
  ASSERT_TRUE(a.Read(login, error));
  ASSERT_TRUE(b.Read(other, error));
  ASSERT_TRUE(c.Read(soap11, error));
  EXPECT_TRUE(a.IsFault());
  EXPECT_TRUE(a.IsLoginFault());
  EXPECT_EQ(a.FaultText(), "Sender not Authorized (env:Sender ter:NotAuthorized)");
  EXPECT_TRUE(b.IsFault());
  EXPECT_FALSE(b.IsLoginFault());
  EXPECT_NE(b.FaultText().find("Optional Action Not Implemented"), std::string::npos);
  EXPECT_TRUE(c.IsLoginFault());
}

TEST(UsernameToken, DigestIsBase64OfSha1OfNonceCreatedAndPassword) {
  std::string nonce;
  for (int i = 0; i < 16; ++i) nonce += static_cast<char>(i);
  // Worked out separately (Python's hashlib and base64).
  EXPECT_EQ(UsernameToken::PasswordDigest(nonce, "2026-12-13T10:00:00Z", "secret"),
            "rfHz+dreeS15j5qUpe0TCBVPHtk=");
  std::string back;
  ASSERT_TRUE(UsernameToken::FromBase64(UsernameToken::Base64(nonce), back));
  EXPECT_EQ(back, nonce);
  EXPECT_FALSE(UsernameToken::FromBase64("abc", back));
  EXPECT_EQ(UsernameToken::UtcText(std::chrono::system_clock::from_time_t(0)),
            "1970-01-01T00:00:00Z");
}

TEST(UsernameToken, HeaderCarriesTheDigestNeverThePassword) {
  const std::string header = UsernameToken::SecurityHeader(
      "op<1>", "pa&ss-word", std::chrono::system_clock::from_time_t(3600));
  EXPECT_EQ(header.find("pa&ss-word"), std::string::npos);
  EXPECT_EQ(header.find("pa&amp;ss-word"), std::string::npos);
  EXPECT_NE(header.find("<wsse:Username>op&lt;1&gt;</wsse:Username>"), std::string::npos);
  EXPECT_NE(header.find("<wsu:Created>1970-01-01T01:00:00Z</wsu:Created>"), std::string::npos);
  EXPECT_NE(header.find("#PasswordDigest"), std::string::npos);
  // Two headers have different nonces.
  EXPECT_NE(header, UsernameToken::SecurityHeader("op<1>", "pa&ss-word",
                                                  std::chrono::system_clock::from_time_t(3600)));
}

}  // namespace
}  // namespace vistrelon
