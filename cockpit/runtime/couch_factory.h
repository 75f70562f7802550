#pragma once
// How a part of the cockpit is given its database client: a factory it calls once, in the thread
// that builds it. Tests hand in clients for a server of their own; the default is the configured
// server.

#include <functional>
#include <memory>

#include "couchdb/couchdb.h"

namespace qx {

// Builds a database client; empty means the configured server (NewCouchDB).
using TCouchFactory = std::function<std::shared_ptr<ICouchDB>()>;

inline std::shared_ptr<ICouchDB> NewCouchFrom(const TCouchFactory& factory) {
  return factory ? factory() : NewCouchDB();
}

}  // namespace qx
