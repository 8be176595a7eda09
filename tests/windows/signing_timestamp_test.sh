#!/usr/bin/env bash
# A release signed with a time-stamping server configured: the signature
# carries the server's time stamp (RFC 3161), which osslsigncode verifies
# against the server's certificate. The server is a small local one of the
# test's own (tsa_server.py, openssl ts), with a throwaway certificate; so
# is the code signing certificate. An unreachable server fails the signing
# and leaves the file as it was.
#   signing_timestamp_test.sh <program.exe>
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
program=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
scratch=$(mktemp -d)
server_pid=""
cleanup() {
  [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
cd "$scratch"

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=vuzuzod-toolbox test signer" \
  -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
  -keyout sign-key.pem -out sign-cert.pem 2>/dev/null
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=vuzuzod-toolbox test time-stamping" \
  -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=critical,timeStamping" \
  -keyout tsa-key.pem -out tsa-cert.pem 2>/dev/null
cat >tsa.cnf <<CNF
[ tsa ]
default_tsa = test_tsa
[ test_tsa ]
dir = $scratch
serial = \$dir/tsa-serial
signer_cert = \$dir/tsa-cert.pem
signer_key = \$dir/tsa-key.pem
certs = \$dir/tsa-cert.pem
signer_digest = sha256
default_policy = 1.3.6.1.4.1.99999.1
digests = sha1, sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = yes
ess_cert_id_chain = no
ess_cert_id_alg = sha256
CNF
echo 01 >tsa-serial

coproc server { python3 "$here/tsa_server.py" tsa.cnf test_tsa; }
# shellcheck disable=SC2154 # server_PID is set by coproc
server_pid=$server_PID
read -r -t 20 port <&"${server[0]}" || fail "the time-stamping server did not start"

cp "$program" stamped.exe
VZ_SIGN_CERT=sign-cert.pem VZ_SIGN_KEY=sign-key.pem VZ_SIGN_TIMESTAMP_URL="http://127.0.0.1:$port/" \
  bash "$here/../../scripts/sign-windows.sh" stamped.exe
osslsigncode verify -CAfile sign-cert.pem -TSA-CAfile tsa-cert.pem -in stamped.exe >verify.log 2>&1 \
  || { cat verify.log; fail "the time-stamped signature does not verify"; }
grep -q "Timestamp Server Signature verification: ok" verify.log \
  || { cat verify.log; fail "the signature carries no verified time stamp"; }
grep -q "CN=vuzuzod-toolbox test time-stamping" verify.log \
  || { cat verify.log; fail "the time stamp is not the test server's"; }
echo "time-stamped and verified: $(grep -m1 -i "timestamp time\|is timestamped" verify.log | tr -d '\t')"

# The server gone: signing fails, says so, and changes nothing.
kill "$server_pid"
wait "$server_pid" 2>/dev/null || true
server_pid=""
cp "$program" unstamped.exe
if VZ_SIGN_CERT=sign-cert.pem VZ_SIGN_KEY=sign-key.pem VZ_SIGN_TIMESTAMP_URL="http://127.0.0.1:$port/" \
  bash "$here/../../scripts/sign-windows.sh" unstamped.exe >unreachable.log 2>&1; then
  fail "signing with an unreachable time-stamping server succeeded"
fi
grep -q "could not sign" unreachable.log || fail "the failed signing did not say so: $(cat unreachable.log)"
cmp -s "$program" unstamped.exe || fail "a failed signing changed the program"
echo "PASS: time-stamped signature verified; an unreachable server signs nothing"
