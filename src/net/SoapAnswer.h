// A SOAP answer (or WS-Discovery datagram) read with pugixml, within limits: a camera's answer
// is untrusted input. Elements are found by their local name, as every camera picks its own
// namespace prefixes.
#pragma once

#include <pugixml.hpp>

#include <cstddef>
#include <initializer_list>
#include <string>

namespace vistrelon {

// Largest answer read, and deepest nesting of elements accepted.
inline constexpr std::size_t kMaxSoapAnswerBytes = 1024 * 1024;
inline constexpr int kMaxSoapDepth = 48;

class SoapAnswer {
 public:
  // Reads text as a SOAP envelope. False, with the reason in words, for a text over the size
  // limit, one that is not well-formed XML, one with a document type declaration (no DTD or
  // entity of an answer is ever processed), one nested too deeply, or one without an Envelope
  // holding a Body.
  bool Read(const std::string& text, std::string& errorText);

  // The Body's first element; empty before a successful Read.
  pugi::xml_node Content() const;
  // The Header element; empty when the envelope has none.
  pugi::xml_node Header() const;
  bool IsFault() const;
  // The fault's reason text and subcodes ("ter:NotAuthorized ..."), for messages.
  std::string FaultText() const;
  // A fault saying the login was refused (NotAuthorized, FailedAuthentication, ...).
  bool IsLoginFault() const;

  // The local part of a qualified name ("tt:Profiles" gives "Profiles").
  static std::string LocalName(const char* qualifiedName);
  // First child element with the local name; empty when there is none.
  static pugi::xml_node Child(pugi::xml_node node, const char* localName);
  // Follows the local names down from node, first match at each step.
  static pugi::xml_node Path(pugi::xml_node node, std::initializer_list<const char*> localNames);
  // Trimmed text of the element at the path; empty when it is missing.
  static std::string TextAt(pugi::xml_node node, std::initializer_list<const char*> localNames);
  // The attribute with the local name.
  static pugi::xml_attribute Attribute(pugi::xml_node node, const char* localName);

 private:
  pugi::xml_document document_;
  pugi::xml_node envelope_;
  pugi::xml_node body_;
};

}  // namespace vistrelon
