#pragma once
// Percent-encodings of URL parts.

#include <string>
#include <string_view>

namespace qx {

// UTF-8 bytes; digits, letters and ! ' ( ) * - . _ ~ kept, space as "+", everything else %XX.
std::string EncodeURIComponent(std::string_view text);
// As EncodeURIComponent, but a space becomes "%20": in a URL path "+" is a plus sign, so a
// document id with a space would name another document.
std::string EncodePathSegment(std::string_view text);
// A document id as the path segment after its database: as EncodePathSegment, but the "/" after
// "_design" and "_local" stays. Apache CouchDB answers a GET of "_design%2Fname" with a redirect
// (which the client does not follow); "_design/name" is the form it documents.
std::string EncodeDocumentId(std::string_view id);
// Encodes what may not stand in a URL path: controls, space, bytes above 126 and " < > # % { } |
// \ ^ [ ] `. "/" stays.
std::string PathEncode(std::string_view text);
// A whole URL: as PathEncode, but "%" and "#" stay (an already encoded URL is left as it is).
std::string EncodeWholeURL(std::string_view url);

}  // namespace qx
