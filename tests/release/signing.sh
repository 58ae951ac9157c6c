#!/usr/bin/env bash
# Signing the release's Windows programs with scripts/sign.sh, using a throwaway
# self-signed certificate made here: the signature verifies against that certificate
# with SHA-256 and the pinned signing time, signing twice gives the same bytes,
# osslsigncode remove-signature gives back the unsigned program, and the signed x64
# launcher still runs the example kit under wine64 (through the end-to-end tests).
#   signing.sh SOURCE E2E_TESTS PROGRAM...
set -euo pipefail
src=$(cd "${1:?usage: signing.sh SOURCE E2E_TESTS PROGRAM...}" && pwd)
e2e=$2
shift 2
tmp=$(mktemp -d)
tsa_pid=
trap '[ -z "$tsa_pid" ] || kill "$tsa_pid" 2>/dev/null; rm -rf "$tmp"' EXIT

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Tarvok throwaway test signer" \
  -addext "extendedKeyUsage=codeSigning" -keyout "$tmp/key.pem" -out "$tmp/cert.pem" 2>/dev/null
export LAUNCHER_SIGN_CERT=$tmp/cert.pem LAUNCHER_SIGN_KEY=$tmp/key.pem SOURCE_DATE_EPOCH=1700000000
unset LAUNCHER_SIGN_TIMESTAMP_URL LAUNCHER_SIGN_PASSWORD_FILE

failed=0
expect() {  # description, command...
  local what=$1
  shift
  if "$@" >"$tmp/out" 2>&1; then
    echo "ok: $what"
  else
    echo "FAIL: $what"
    sed 's/^/    /' "$tmp/out"
    failed=1
  fi
}

for arch in x86 x64; do
  for program in "$@"; do
    built=$src/build/release-windows-$arch/bin/$program.exe
    [ -f "$built" ] || { echo "FAIL: no release build of $program for $arch: $built"; failed=1; continue; }
    dir=$tmp/$arch
    mkdir -p "$dir"
    unsigned=$dir/$program.unsigned.exe first=$dir/$program.exe second=$dir/$program.second.exe
    cp "$built" "$unsigned"
    cp "$built" "$first"
    cp "$built" "$second"
    name="$arch $program.exe"
    expect "$name: signed" bash "$src/scripts/sign.sh" "$first"
    expect "$name: signed again" bash "$src/scripts/sign.sh" "$second"
    expect "$name: the signature verifies against the throwaway certificate" \
      osslsigncode verify -CAfile "$tmp/cert.pem" -in "$first"
    cp "$tmp/out" "$tmp/verify"
    expect "$name: SHA-256 digest" grep -q "Message digest algorithm *: SHA256" "$tmp/verify"
    expect "$name: signed at the pinned time" grep -q "Signing time: Nov 14 22:13:20 2023 GMT" "$tmp/verify"
    expect "$name: signing twice gives the same bytes" cmp "$first" "$second"
    expect "$name: the unsigned program does not verify" \
      bash -c '! osslsigncode verify -CAfile "$1" -in "$2"' - "$tmp/cert.pem" "$unsigned"
    osslsigncode remove-signature -in "$first" -out "$dir/$program.removed.exe" >/dev/null
    expect "$name: remove-signature gives back the unsigned program" cmp "$dir/$program.removed.exe" "$unsigned"
  done
done

# With a time-stamp server named (a throwaway one on 127.0.0.1), the signature carries
# its time stamp.
if [ -f "$tmp/x64/launcher.unsigned.exe" ]; then
  mkdir "$tmp/tsa"
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Tarvok throwaway time-stamp server" \
    -addext "extendedKeyUsage=critical,timeStamping" -keyout "$tmp/tsa/key.pem" -out "$tmp/tsa/cert.pem" 2>/dev/null
  python3 "$(dirname "$0")/tsa_server.py" "$tmp/tsa/cert.pem" "$tmp/tsa/key.pem" "$tmp/tsa" >"$tmp/tsa/port" &
  tsa_pid=$!
  for _ in $(seq 100); do [ -s "$tmp/tsa/port" ] && break; sleep 0.1; done
  stamped=$tmp/x64/launcher.stamped.exe
  cp "$tmp/x64/launcher.unsigned.exe" "$stamped"
  expect "x64 launcher.exe: signed with a time stamp" \
    env LAUNCHER_SIGN_TIMESTAMP_URL="http://127.0.0.1:$(head -n 1 "$tmp/tsa/port")" bash "$src/scripts/sign.sh" "$stamped"
  expect "x64 launcher.exe: the signature and its time stamp verify" \
    osslsigncode verify -CAfile "$tmp/cert.pem" -TSA-CAfile "$tmp/tsa/cert.pem" -in "$stamped"
  cp "$tmp/out" "$tmp/verify"
  expect "x64 launcher.exe: the time stamp is the server's" \
    grep -q "Timestamp Server Signature verification: ok" "$tmp/verify"
fi

# The signed 64-bit launcher runs the example kit (its setup.ini, the test child as its
# runtime) under wine64, with the same outcome as the native launcher.
if [ -f "$tmp/x64/launcher.exe" ]; then
  if "$e2e" --host=wine --launcher="$tmp/x64/launcher.exe" --gtest_filter='E2E.ExampleKit*' >"$tmp/e2e" 2>&1; then
    echo "ok: the signed x64 launcher runs the example kit under wine64"
    grep -E "^\[ +(OK|SKIPPED) +\]|E2E-SKIP" "$tmp/e2e" || true
  else
    echo "FAIL: the signed x64 launcher runs the example kit under wine64"
    cat "$tmp/e2e"
    failed=1
  fi
fi
exit $failed
