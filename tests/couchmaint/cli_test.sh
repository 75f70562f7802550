#!/usr/bin/env bash
# The qxcouch tool as installer scripts call it: result on stdout, exit status 0/1, 2 for usage.
set -u
qxcouch="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
expect() {  # expect NAME WANTED_EXIT WANTED_STDOUT COMMAND...
  local name=$1 code=$2 out=$3
  shift 3
  local got
  got=$("$@" 2>/dev/null)
  local rc=$?
  if [ "$rc" != "$code" ] || [ "$got" != "$out" ]; then
    echo "FAIL $name: exit $rc (wanted $code), output [$got] (wanted [$out])"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}
echo '[{"_id":"a"},{"_id":"b"}]' > "$dir/docs.json"
echo '{"_id":' > "$dir/bad.json"
expect "import" 0 "ok" "$qxcouch" AddOrReplaceDocuments --db qxcouch-cli --dir "$dir" docs.json
expect "import of a bad file" 1 \
  "error_Error reading file: bad.json: Invalid JSON: parse error at line 2, column 1: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal" \
  "$qxcouch" AddOrReplaceDocuments --db qxcouch-cli --dir "$dir" bad.json
expect "spot not found" 1 "" "$qxcouch" GetSpotByName nothing
expect "unknown export" 2 "" "$qxcouch" NoSuchExport
expect "missing arguments" 2 "" "$qxcouch" SetRevsLimit
expect "help" 0 "usage: qxcouch GetSpotByName NAME
Prints the spot document NAME from ostrel-spots as JSON (exit 1 when there is none)." \
  "$qxcouch" GetSpotByName --help
# A server whose certificate does not verify (self-signed): the failure is said, not an empty line.
if openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -days 1 \
  -keyout "$dir/key.pem" -out "$dir/cert.pem" 2>/dev/null; then
  node -e '
    const fs = require("fs"), https = require("https"), dir = process.argv[1];
    const server = https.createServer({ key: fs.readFileSync(dir + "/key.pem"), cert: fs.readFileSync(dir + "/cert.pem") },
      (req, res) => res.end("{}"));
    server.listen(0, "127.0.0.1", () => fs.writeFileSync(dir + "/port", String(server.address().port)));
  ' "$dir" &
  tls_server=$!
  trap 'kill "$tls_server" 2>/dev/null; rm -rf "$dir"' EXIT
  for _ in $(seq 100); do [ -s "$dir/port" ] && break; sleep 0.1; done
  err=$(QXCOCKPIT_COUCHDB_URL="https://127.0.0.1:$(cat "$dir/port")/" "$qxcouch" GetSpotByName x 2>&1 >/dev/null)
  if [[ "$err" == "qxcouch: the certificate of https://127.0.0.1:"*" does not verify ("*"): install the certificate"* ]]; then
    echo "ok   certificate that does not verify"
  else
    echo "FAIL certificate that does not verify: stderr [$err]"
    failures=$((failures + 1))
  fi
else
  echo "FAIL certificate that does not verify: openssl cannot make a certificate"
  failures=$((failures + 1))
fi
echo "$((7 - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
