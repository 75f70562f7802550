#pragma once
// The exceptions through which the CouchDB client reports what the server answered. All derive
// directly from the general exception class and carry only their message, but for
// ECouchError_NoAnswer and ECouchError_Refused, kinds of ECouchError_ServerOff.

#include <stdexcept>

namespace qx {

// Name is a class name, which cannot be parenthesized.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define QX_COUCH_ERROR(Name)                 \
  class Name : public std::runtime_error {   \
   public:                                   \
    using std::runtime_error::runtime_error; \
  };
// NOLINTEND(bugprone-macro-parentheses)

QX_COUCH_ERROR(ECouchError_BadRequest)  // 400: "Bad request: " + path
QX_COUCH_ERROR(ECouchError_Forbidden)   // 403: the "reason" of the answer
QX_COUCH_ERROR(ECouchError_NotFound)    // 404: "Resource not found: " + path
QX_COUCH_ERROR(ECouchError_Conflict)    // 409: "Conflict: " + path + " " + body
QX_COUCH_ERROR(ECouchError_DbExists)    // 412: "Database exists: " + path
QX_COUCH_ERROR(ECouchError_ServerOff)   // the server cannot be reached or the connection broke
// A whole answer the client cannot read as JSON: "Unknown data error: " + the reader's message.
// The server being away, a time-out or an HTTP error status are never this one.
QX_COUCH_ERROR(ECouchError_BadData)

#undef QX_COUCH_ERROR

// The server took a request and sent nothing back within the client's time-out. It counts as
// unreachable: whatever waits for it is kept and tried again.
class ECouchError_NoAnswer : public ECouchError_ServerOff {
 public:
  using ECouchError_ServerOff::ECouchError_ServerOff;
};

// The client refused the server (a redirect, plain http to another machine, a certificate that
// does not verify): it counts as unreachable; the message says what to change.
class ECouchError_Refused : public ECouchError_ServerOff {
 public:
  using ECouchError_ServerOff::ECouchError_ServerOff;
};

}  // namespace qx
