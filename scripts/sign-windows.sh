#!/usr/bin/env bash
# Signs Windows programs and installers in place (Authenticode, SHA-256,
# with osslsigncode), as the Windows build does when it is given a code
# signing certificate. The certificate comes from the environment:
#   VZ_SIGN_PKCS12         a PKCS#12 file (.pfx, .p12) with the key and its chain, or
#   VZ_SIGN_CERT, VZ_SIGN_KEY  the certificate (with its chain) and its key, PEM or DER;
#   VZ_SIGN_PASSWORD       the password of that file or key, if it has one (read from a
#                          pipe by osslsigncode, never put on a command line);
#   VZ_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamping server: the signature then stays
#                          valid after the certificate has expired.
#   sign-windows.sh FILE...
# A file that cannot be signed is left as it was, and the script fails.
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: sign-windows.sh FILE..." >&2; exit 2; }

signer=(osslsigncode sign -h sha256 -n "vuzuzod-toolbox")
if [ -n "${VZ_SIGN_PKCS12:-}" ]; then
  signer+=(-pkcs12 "$VZ_SIGN_PKCS12")
elif [ -n "${VZ_SIGN_CERT:-}" ] && [ -n "${VZ_SIGN_KEY:-}" ]; then
  signer+=(-certs "$VZ_SIGN_CERT" -key "$VZ_SIGN_KEY")
else
  echo "sign-windows.sh: no certificate: set VZ_SIGN_PKCS12, or VZ_SIGN_CERT and VZ_SIGN_KEY" >&2
  exit 2
fi
[ -z "${VZ_SIGN_TIMESTAMP_URL:-}" ] || signer+=(-ts "$VZ_SIGN_TIMESTAMP_URL")

for file in "$@"; do
  signed="$file.signing"
  rm -f "$signed"
  if [ -n "${VZ_SIGN_PASSWORD:-}" ]; then
    ok=yes
    "${signer[@]}" -readpass <(printf '%s' "$VZ_SIGN_PASSWORD") -in "$file" -out "$signed" >"$signed.log" 2>&1 || ok=no
  else
    ok=yes
    "${signer[@]}" -in "$file" -out "$signed" >"$signed.log" 2>&1 || ok=no
  fi
  if [ $ok = no ] || [ ! -s "$signed" ]; then
    echo "sign-windows.sh: could not sign $file:" >&2
    cat "$signed.log" >&2
    rm -f "$signed" "$signed.log"
    exit 1
  fi
  rm -f "$signed.log"
  chmod --reference="$file" "$signed"
  mv -f "$signed" "$file"
  echo "Signed $file${VZ_SIGN_TIMESTAMP_URL:+ (time-stamped by $VZ_SIGN_TIMESTAMP_URL)}"
done
