#!/usr/bin/env bash
# Packs the built programs signed with a throw-away CA's code-signing
# certificate, then verifies the package and every program taken out of it
# against that CA; the password never shows on a command line.
#   package_signed.sh BUILD_DIR
set -uo pipefail
build=$1
root=$(cd "$(dirname "$0")/../../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cd "$work"
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj "/CN=Orsanto test CA" \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null || exit 1
openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr -subj "/CN=Orsanto test signer" 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >signer.ext
openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile signer.ext \
  -out signer.pem 2>/dev/null || exit 1
password="not on any command line $$"
openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem -out signer.pfx \
  -passout "file:"<(printf '%s' "$password") || exit 1

# Whatever runs while the package is signed: the password must not be there.
( while sleep 0.05; do ps -eo args >>processes.txt 2>/dev/null; done ) &
watcher=$!
ORSANTO_BUILD_DIR=$build ORSANTO_SIGN_PASSWORD=$password \
  "$root/scripts/package.sh" --no-build --output "$work/signed.msi" --sign signer.pfx >output.txt 2>&1
status=$?
kill "$watcher" 2>/dev/null; wait "$watcher" 2>/dev/null
[[ $status -eq 0 ]] || { cat output.txt; echo "FAIL: package.sh --sign exited with $status"; exit 1; }
grep -qF "$password" processes.txt output.txt && fail "the password shows on a command line or in the output"

osslsigncode verify -CAfile ca.pem -in signed.msi >verify.txt 2>&1 || { cat verify.txt; fail "the package does not verify"; }
grep -qi 'sha256' verify.txt || fail "the package is not signed with SHA-256"
mkdir files && (cd files && msiextract ../signed.msi >/dev/null) || fail "msiextract failed"
programs=$(find files -name '*.exe' | sort)
[[ $(wc -l <<<"$programs") -eq 5 ]] || fail "not five programs in the package: $programs"
for program in $programs; do
  osslsigncode verify -CAfile ca.pem -in "$program" >verify.txt 2>&1 || fail "$(basename "$program") does not verify"
done
# The library the package's steps run comes from the Binary table.
mkdir binary && (cd binary && msiinfo export ../signed.msi Binary >/dev/null)
osslsigncode verify -CAfile ca.pem -in binary/Binary/Binary.SetupActions >verify.txt 2>&1 ||
  fail "the steps' library in the Binary table does not verify"
# Unsigned packages stay unsigned; a wrong password signs nothing.
ORSANTO_BUILD_DIR=$build ORSANTO_SIGN_PASSWORD=wrong \
  "$root/scripts/package.sh" --no-build --output "$work/wrong.msi" --sign signer.pfx >/dev/null 2>&1 &&
  fail "a wrong password packed a package"
[[ -e wrong.msi ]] && fail "a wrong password left a package"

if (( failures > 0 )); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "signed package: all checks passed"
