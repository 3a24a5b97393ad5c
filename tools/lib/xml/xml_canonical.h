// An element of a document read by the tools' reader in canonical XML 1.0
// (without comments), as an XML signature digests the element it refers to.
#pragma once

#include <string>

#include "lib/xml/xml_document.h"

// The element and all it holds as a document subset: the namespaces in force
// on it written on it, attributes in order, no empty-element tags, texts
// escaped as canonical XML writes them. False with the reason for an element
// that holds a processing instruction, which the reader does not keep.
bool CanonicalXml(const XmlElement& apex, std::string* out, std::string* why);
