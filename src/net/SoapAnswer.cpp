#include "net/SoapAnswer.h"

#include <cstring>
#include <vector>

#include "services/Utilities.h"

namespace vistrelon {

namespace {

// Deepest element nesting, walked without recursion so that the walk itself cannot exhaust the
// stack; stops counting once the limit is passed.
int DepthBeyond(pugi::xml_node root, int limit) {
  std::vector<std::pair<pugi::xml_node, int>> stack{{root, 0}};
  int deepest = 0;
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    if (depth > deepest) deepest = depth;
    if (deepest > limit) return deepest;
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
      if (c.type() == pugi::node_element) stack.emplace_back(c, depth + 1);
  }
  return deepest;
}

}  // namespace

bool SoapAnswer::Read(const std::string& text, std::string& errorText) {
  envelope_ = body_ = pugi::xml_node();
  document_.reset();
  if (text.size() > kMaxSoapAnswerBytes) {
    errorText = "the answer is larger than " + std::to_string(kMaxSoapAnswerBytes / 1024) + " KiB";
    return false;
  }
  // parse_doctype keeps a declaration as a node so that it can be refused; pugixml never
  // fetches or expands what one declares.
  const pugi::xml_parse_result result = document_.load_buffer(
      text.data(), text.size(), pugi::parse_default | pugi::parse_doctype, pugi::encoding_utf8);
  if (!result) {
    errorText = std::string("the answer is not XML (") + result.description() + " at byte " +
                std::to_string(result.offset) + ")";
    return false;
  }
  for (pugi::xml_node n = document_.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_doctype) {
      errorText = "the answer declares a document type, which is refused";
      return false;
    }
  }
  if (DepthBeyond(document_, kMaxSoapDepth) > kMaxSoapDepth) {
    errorText = "the answer is nested deeper than " + std::to_string(kMaxSoapDepth) + " levels";
    return false;
  }
  pugi::xml_node root = document_.document_element();
  if (LocalName(root.name()) != "Envelope") {
    errorText = "the answer is not a SOAP envelope";
    return false;
  }
  pugi::xml_node body = Child(root, "Body");
  if (!body) {
    errorText = "the answer's SOAP envelope has no Body";
    return false;
  }
  envelope_ = root;
  body_ = body;
  return true;
}

pugi::xml_node SoapAnswer::Content() const {
  for (pugi::xml_node c = body_.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) return c;
  return {};
}

pugi::xml_node SoapAnswer::Header() const {
  return Child(envelope_, "Header");
}

bool SoapAnswer::IsFault() const {
  return LocalName(Content().name()) == "Fault";
}

std::string SoapAnswer::FaultText() const {
  if (!IsFault()) return {};
  const pugi::xml_node fault = Content();
  // SOAP 1.2: Reason/Text and Code/Value with Subcode/Value; SOAP 1.1: faultstring, faultcode.
  std::string reason = TextAt(fault, {"Reason", "Text"});
  if (reason.empty()) reason = TextAt(fault, {"faultstring"});
  std::string codes = TextAt(fault, {"Code", "Value"});
  if (codes.empty()) codes = TextAt(fault, {"faultcode"});
  for (pugi::xml_node sub = Path(fault, {"Code", "Subcode"}); sub; sub = Child(sub, "Subcode")) {
    const std::string value = TextAt(sub, {"Value"});
    if (!value.empty()) codes += " " + value;
  }
  if (reason.empty()) return codes;
  return codes.empty() ? reason : reason + " (" + codes + ")";
}

bool SoapAnswer::IsLoginFault() const {
  if (!IsFault()) return false;
  const std::string text = FaultText();
  for (const char* word : {"NotAuthorized", "FailedAuthentication", "InvalidSecurity",
                           "InvalidSecurityToken", "FailedCheck", "MessageExpired"}) {
    if (text.find(word) != std::string::npos) return true;
  }
  return false;
}

std::string SoapAnswer::LocalName(const char* qualifiedName) {
  const char* colon = std::strrchr(qualifiedName, ':');
  return colon ? colon + 1 : qualifiedName;
}

pugi::xml_node SoapAnswer::Child(pugi::xml_node node, const char* localName) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && LocalName(c.name()) == localName) return c;
  return {};
}

pugi::xml_node SoapAnswer::Path(pugi::xml_node node,
                                std::initializer_list<const char*> localNames) {
  for (const char* name : localNames) {
    node = Child(node, name);
    if (!node) break;
  }
  return node;
}

std::string SoapAnswer::TextAt(pugi::xml_node node, std::initializer_list<const char*> localNames) {
  return Trim(Path(node, localNames).child_value());
}

pugi::xml_attribute SoapAnswer::Attribute(pugi::xml_node node, const char* localName) {
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
    if (LocalName(a.name()) == localName) return a;
  return {};
}

}  // namespace vistrelon
