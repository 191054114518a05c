#include "net/SoapClient.h"

#include <memory>

#include "net/CurlHandles.h"
#include "net/UsernameToken.h"

namespace vistrelon {

namespace {

struct AnswerBuffer {
  std::string text;
  bool tooLarge = false;
};

std::size_t OnAnswer(char* data, std::size_t size, std::size_t count, void* user) {
  auto* buffer = static_cast<AnswerBuffer*>(user);
  const std::size_t n = size * count;
  if (buffer->text.size() + n > kMaxSoapAnswerBytes) {
    buffer->tooLarge = true;
    return 0;  // ends the transfer
  }
  buffer->text.append(data, n);
  return n;
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

std::string SoapClient::Envelope(const std::string& header, const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
         "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\" "
         "xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\" "
         "xmlns:tptz=\"http://www.onvif.org/ver20/ptz/wsdl\" "
         "xmlns:tt=\"http://www.onvif.org/ver10/schema\">" +
         (header.empty() ? std::string() : "<s:Header>" + header + "</s:Header>") + "<s:Body>" +
         body + "</s:Body></s:Envelope>";
}

namespace {

struct Exchange {
  CURLcode result = CURLE_OK;
  long status = 0;
  bool tooLarge = false;
  std::string answer;
  std::string curlError;
};

// One POST of the request; httpDigest answers an HTTP digest challenge with the login.
Exchange Post(const std::string& address, const std::string& action, const std::string& request,
              long timeLimitMs, const std::string* userName, const std::string* password) {
  Exchange exchange;
  CurlEasy easy(curl_easy_init());
  if (!easy) {
    exchange.result = CURLE_OUT_OF_MEMORY;
    return exchange;
  }
  AnswerBuffer buffer;
  char curlError[CURL_ERROR_SIZE] = {};
  CurlTransfer transfer;
  transfer.url = address;
  transfer.userAgent = "Vistrelon";
  transfer.totalLimitMs = timeLimitMs;
  transfer.write = &OnAnswer;
  transfer.writeData = &buffer;
  transfer.errorBuffer = curlError;
  SetCurlTransfer(easy.get(), transfer);
  if (userName) {
    curl_easy_setopt(easy.get(), CURLOPT_USERNAME, userName->c_str());
    curl_easy_setopt(easy.get(), CURLOPT_PASSWORD, password->c_str());
    curl_easy_setopt(easy.get(), CURLOPT_HTTPAUTH, CURLAUTH_DIGEST);
  }
  std::unique_ptr<curl_slist, SlistDeleter> headers;
  const std::string contentType =
      "Content-Type: application/soap+xml; charset=utf-8; action=\"" + action + "\"";
  headers.reset(curl_slist_append(nullptr, contentType.c_str()));
  curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDS, request.c_str());
  curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(request.size()));
  // A redirect of a POST is not followed.
  curl_easy_setopt(easy.get(), CURLOPT_FOLLOWLOCATION, 0L);
  exchange.result = curl_easy_perform(easy.get());
  curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &exchange.status);
  exchange.tooLarge = buffer.tooLarge;
  exchange.answer = std::move(buffer.text);
  exchange.curlError = curlError[0] ? curlError : curl_easy_strerror(exchange.result);
  return exchange;
}

}  // namespace

bool SoapClient::Call(const std::string& address, const std::string& action,
                      const std::string& body, bool withLogin, SoapAnswer& answer,
                      std::string& errorText) const {
  EnsureCurlInitialized();
  const bool login = withLogin && HasLogin();
  const std::string header =
      login ? UsernameToken::SecurityHeader(userName_, password_,
                                            std::chrono::system_clock::now() + clockOffset_)
            : std::string();
  const long limit = static_cast<long>(timeLimit_.count());
  Exchange e = Post(address, action, Envelope(header, body), limit, nullptr, nullptr);
  // Some devices also guard their services with HTTP digest: only then is it answered (never
  // basic, which would send the password in clear), with a fresh token.
  if (login && e.result == CURLE_OK && e.status == 401) {
    const std::string again = UsernameToken::SecurityHeader(
        userName_, password_, std::chrono::system_clock::now() + clockOffset_);
    e = Post(address, action, Envelope(again, body), limit, &userName_, &password_);
  }
  if (e.tooLarge) {
    errorText = "the answer of " + address + " is larger than " +
                std::to_string(kMaxSoapAnswerBytes / 1024) + " KiB";
    return false;
  }
  if (e.result == CURLE_OPERATION_TIMEDOUT) {
    errorText = address + " did not answer within " + std::to_string((limit + 999) / 1000) +
                " seconds (time-out)";
    return false;
  }
  if (e.result != CURLE_OK) {
    errorText = "no answer from " + address + ": " + e.curlError;
    return false;
  }
  if (e.status == 401 || e.status == 403) {
    errorText = "wrong user name or password";
    return false;
  }
  std::string readError;
  if (!answer.Read(e.answer, readError)) {
    errorText = "not an ONVIF device at " + address + " (HTTP status " + std::to_string(e.status) +
                ", " + readError + ")";
    return false;
  }
  if (answer.IsLoginFault()) {
    errorText = "wrong user name or password";
    return false;
  }
  if (answer.IsFault()) {
    errorText = "the device refused the request: " + answer.FaultText();
    return false;
  }
  if (e.status != 200) {
    errorText =
        "not an ONVIF device at " + address + " (HTTP status " + std::to_string(e.status) + ")";
    return false;
  }
  return true;
}

}  // namespace vistrelon
