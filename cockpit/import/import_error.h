#pragma once
// The error of every scan parser and conversion. Its message says what was wrong and where:
// "(line N)" for text files, the element path for XML. The folder watcher reports it prefixed
// with "Error processing into measurement: ".

#include <stdexcept>

namespace qx {

class EImportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace qx
