'use strict';
// Preloaded into a pouchdb-server (node -r) that is to run without validation functions: its
// validation plugin replaces a replicated document's revision history with the stored
// document's, so a replicated update (new_edits: false) into a database with a
// validate_doc_update is dropped without a word. The shop's central server in the tests
// (shop.js) takes replicated updates all the time; Apache CouchDB has no such fault.
const Module = require('module');

const load = Module._load;
Module._load = function loadWithoutValidation(request, parent, isMain) {
  const loaded = load.call(this, request, parent, isMain);
  if (request !== 'express-pouchdb') return loaded;
  return (opts = {}) => loaded({ ...opts, overrideMode: { include: [], exclude: ['validation'] } });
};
