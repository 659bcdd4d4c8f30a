#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

// An XML text read as a stream of events, through expat: each element's
// start with its attributes, its end, and its character data, the names
// without their namespace prefixes. A document type declaration is
// refused, and with it every entity declaration, so that no entity ever
// expands: a workbook's parts never need one.

struct XmlAttribute {
  std::string_view name;  // local name
  std::string_view value;
};

// Each handler returns false to stop the reading.
struct XmlHandlers {
  std::function<bool(std::string_view name, std::span<const XmlAttribute> attributes)> start;
  std::function<bool(std::string_view name)> end;
  std::function<bool(std::string_view text)> text;
};

enum class XmlStatus {
  kRead,
  kStopped,      // a handler returned false
  kDeclaration,  // a document type or entity declaration
  kMalformed,    // not well-formed; `line` says where
};

XmlStatus readXml(std::string_view text, const XmlHandlers& handlers, int64_t& line);
