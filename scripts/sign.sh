#!/usr/bin/env bash
# Signs Windows programs in place with an Authenticode signature (osslsigncode, SHA-256).
#   bash scripts/sign.sh PROGRAM.exe...
# Taken from the environment:
#   LAUNCHER_SIGN_CERT           the code-signing certificate, PEM or DER (in PEM the chain
#                                up to the root may follow it)
#   LAUNCHER_SIGN_KEY            its private key, PEM or DER
#   LAUNCHER_SIGN_PASSWORD_FILE  optional: a file holding the key's password
#   LAUNCHER_SIGN_TIMESTAMP_URL  optional: an RFC 3161 time-stamp server; the signature then
#                                carries its time stamp (and differs from one signing to the next)
#   SOURCE_DATE_EPOCH            without a time-stamp server, the signing time (Unix time),
#                                so that a program signed twice gives the same bytes;
#                                default: the last commit's time
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: sign.sh PROGRAM.exe..." >&2; exit 2; }
: "${LAUNCHER_SIGN_CERT:?sign.sh: LAUNCHER_SIGN_CERT names no certificate}"
: "${LAUNCHER_SIGN_KEY:?sign.sh: LAUNCHER_SIGN_KEY names no key}"
command -v osslsigncode >/dev/null || { echo "sign.sh: osslsigncode is missing (scripts/setup.sh installs it)" >&2; exit 1; }

opts=(-certs "$LAUNCHER_SIGN_CERT" -key "$LAUNCHER_SIGN_KEY" -h sha256)
[ -z "${LAUNCHER_SIGN_PASSWORD_FILE:-}" ] || opts+=(-readpass "$LAUNCHER_SIGN_PASSWORD_FILE")
if [ -n "${LAUNCHER_SIGN_TIMESTAMP_URL:-}" ]; then
  opts+=(-ts "$LAUNCHER_SIGN_TIMESTAMP_URL")
else
  when=${SOURCE_DATE_EPOCH:-$(git -C "$(dirname "$0")" log -1 --format=%ct 2>/dev/null || true)}
  [ -n "$when" ] || { echo "sign.sh: no commit to take the signing time from; set SOURCE_DATE_EPOCH" >&2; exit 1; }
  opts+=(-time "$when")
fi

for program in "$@"; do
  signed=$program.signed
  rm -f "$signed"
  if ! osslsigncode sign "${opts[@]}" -in "$program" -out "$signed" >"$signed.log" 2>&1; then
    cat "$signed.log" >&2
    rm -f "$signed" "$signed.log"
    echo "sign.sh: could not sign $program" >&2
    exit 1
  fi
  rm -f "$signed.log"
  chmod --reference="$program" "$signed"
  mv -f "$signed" "$program"
  echo "signed: $program"
done
