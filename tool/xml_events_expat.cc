// xml_events.h through expat.

#include <expat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tool/xml_events.h"

namespace {

// Between a namespace and the local name in expat's expanded names: a
// character no name holds.
constexpr char kNamespaceEnd = '\n';

// Expat joins a namespace and its name with kNamespaceEnd, so "urn:x\nrow" gives "row"; a name in
// no namespace has no separator and comes back whole. The view points into expat's own string, so
// a handler that keeps a name past its call must copy it.
std::string_view localName(const XML_Char* name) {
  std::string_view whole(name);
  std::size_t end = whole.rfind(kNamespaceEnd);
  return end == std::string_view::npos ? whole : whole.substr(end + 1);
}

struct Reading {
  XML_Parser parser;
  const XmlHandlers& handlers;
  XmlStatus status = XmlStatus::kRead;
  std::vector<XmlAttribute> attributes;
};

// The first reason is kept, since expat may still make a callback or two after XML_StopParser.
// XML_FALSE means the parse cannot be resumed, and XML_Parse then reports an error.
void stop(Reading& reading, XmlStatus status) {
  if (reading.status == XmlStatus::kRead) {
    reading.status = status;
  }
  XML_StopParser(reading.parser, XML_FALSE);
}

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto& reading = *static_cast<Reading*>(data);
  reading.attributes.clear();
  // Names and values alternate in one array that ends with a null name, hence the step of two.
  for (const XML_Char** each = attributes; *each != nullptr; each += 2) {
    reading.attributes.push_back({localName(each[0]), std::string_view(each[1])});
  }
  if (reading.handlers.start && !reading.handlers.start(localName(name), reading.attributes)) {
    stop(reading, XmlStatus::kStopped);
  }
}

void XMLCALL onEnd(void* data, const XML_Char* name) {
  auto& reading = *static_cast<Reading*>(data);
  if (reading.handlers.end && !reading.handlers.end(localName(name))) {
    stop(reading, XmlStatus::kStopped);
  }
}

void XMLCALL onText(void* data, const XML_Char* text, int length) {
  auto& reading = *static_cast<Reading*>(data);
  // Expat may split one run of character data over several calls, so a handler has to gather the
  // pieces until the element ends. The text has no terminating null.
  if (reading.handlers.text &&
      !reading.handlers.text(std::string_view(text, static_cast<std::size_t>(length)))) {
    stop(reading, XmlStatus::kStopped);
  }
}

void XMLCALL onDoctype(void* data, const XML_Char* /*name*/, const XML_Char* /*system*/,
                       const XML_Char* /*public*/, int /*internalSubset*/) {
  stop(*static_cast<Reading*>(data), XmlStatus::kDeclaration);
}

void XMLCALL onEntity(void* data, const XML_Char* /*name*/, int /*parameter*/,
                      const XML_Char* /*value*/, int /*length*/, const XML_Char* /*base*/,
                      const XML_Char* /*system*/, const XML_Char* /*public*/,
                      const XML_Char* /*notation*/) {
  stop(*static_cast<Reading*>(data), XmlStatus::kDeclaration);
}

}  // namespace

XmlStatus readXml(std::string_view text, const XmlHandlers& handlers, int64_t& line) {
  line = 0;
  std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(
      XML_ParserCreateNS(nullptr, kNamespaceEnd), XML_ParserFree);
  // XML_Parse takes its length as an int, so a longer text is refused before the cast below.
  // `line` stays 0 here.
  if (!parser || text.size() > static_cast<std::size_t>(INT32_MAX)) {
    return XmlStatus::kMalformed;
  }
  Reading reading{parser.get(), handlers, XmlStatus::kRead, {}};
  XML_SetUserData(parser.get(), &reading);
  XML_SetElementHandler(parser.get(), onStart, onEnd);
  XML_SetCharacterDataHandler(parser.get(), onText);
  XML_SetStartDoctypeDeclHandler(parser.get(), onDoctype);
  XML_SetEntityDeclHandler(parser.get(), onEntity);
  // XML_TRUE marks the text as complete, so one that breaks off inside an element is an error.
  if (XML_Parse(parser.get(), text.data(), static_cast<int>(text.size()), XML_TRUE) ==
      XML_STATUS_OK) {
    return XmlStatus::kRead;
  }
  // A stop also makes XML_Parse fail, so the recorded status is looked at before the text is
  // called malformed.
  if (reading.status != XmlStatus::kRead) {
    return reading.status;
  }
  line = static_cast<int64_t>(XML_GetCurrentLineNumber(parser.get()));
  return XmlStatus::kMalformed;
}
