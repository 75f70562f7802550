/* QXCouch: preparation and migration of the product family's CouchDB databases.
 *
 * Every function works on the configured database server (QXCOCKPIT_COUCHDB_URL, _USER,
 * _PASSWORD; default http://127.0.0.1:5984/) and never lets a failure escape: it answers false,
 * an empty text, or a text beginning with "error_". Texts are UTF-8. A result text returned
 * through a char** parameter belongs to the caller and is released with QXCouch_FreeText.
 * Calls may come from any thread; they are meant for one caller at a time per database.
 */
#ifndef QXCOUCH_H
#define QXCOUCH_H

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(QXCOUCH_BUILDING)
#define QXCOUCH_API __attribute__((visibility("default")))
#else
#define QXCOUCH_API
#endif

/* PUT dbName/_revs_limit; true when the server answered "ok". */
QXCOUCH_API bool SetRevsLimit(const char* dbName, int newLimit);

/* The "id" of "press_connections" in "config-halden" of "ostrel-central"; "" on any failure. */
QXCOUCH_API void GetActivePressConnectionName(char** result);

/* Aligns the stored press-connection values with the field layout of newDoc (a press-connection
 * definition document as JSON): every new field gets its default value at its position. True
 * when values were inserted and saved. */
QXCOUCH_API bool UpgradePressConnections(const char* newDoc);

/* Switches a fresh cluster-capable server to single-node mode; true when it is in that mode. */
QXCOUCH_API bool EnableSingleNode(const char* user, const char* password);

/* Brings the database file fileName of an older server into the current one: "ok", "skip" or
 * "error_" + message in *result. */
QXCOUCH_API void BringCouchFileTo5984(char** result, const char* fileName,
                                      const char* couchDataPath, bool forceOverwrite);

/* Imports the documents of the JSON files names[0..count) (relative to tempPath) into dbName:
 * new documents always; existing ones replaced with fullOverwrite, completed with their missing
 * members with mergeNewFields, else left alone. "ok" or "error_" + message in *result. */
QXCOUCH_API void AddOrReplaceDocuments(char** result, const char* const* names, int count,
                                       const char* dbName, const char* tempPath, bool fullOverwrite,
                                       bool mergeNewFields);

/* The spot document named spotName from "ostrel-spots" as JSON, "" when there is none, or
 * "error_" + message. The text stays valid until the calling thread calls again. */
QXCOUCH_API const char* GetSpotByName(const char* spotName);

/* Releases a result text. */
QXCOUCH_API void QXCouch_FreeText(char* text);

/* Why the last call on this thread answered false, "" or "error_" ("" when it did not). The
 * text stays valid until the calling thread calls again. */
QXCOUCH_API const char* QXCouch_LastError(void);

#ifdef __cplusplus
}
#endif

#endif /* QXCOUCH_H */
