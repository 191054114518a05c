/*
 * Builds answers from a status and a body. Text keeps the default plain-text type, Json sets
 * application/json, and Error wraps a message as a quoted JSON "error" field.
 */
#include "web/WebAnswer.h"

#include "web/JsonText.h"

namespace vistrelon::web {

WebAnswer WebAnswer::Text(int status, std::string text) {
  WebAnswer answer;
  answer.status = status;
  answer.body = std::move(text);
  return answer;
}

WebAnswer WebAnswer::Json(int status, std::string json) {
  WebAnswer answer;
  answer.status = status;
  answer.contentType = "application/json";
  answer.body = std::move(json);
  return answer;
}

WebAnswer WebAnswer::Error(int status, const std::string& text) {
  return Json(status, "{\"error\":" + JsonText::Quoted(text) + "}");
}

}  // namespace vistrelon::web
