#!/usr/bin/env bash
# Packs the built programs signed with a throw-away CA's code-signing
# certificate and timestamped by a throw-away offline time-stamping
# authority, package.sh verifying every signature against both CAs; then
# verifies the package (with its extended signature) and every program taken
# out of it here too. The password never shows on a command line; a
# signature with no timestamp asked for, a wrong password, a wrong CA or a
# timestamp that does not verify packs nothing.
#   package_signed.sh BUILD_DIR
set -uo pipefail
build=$1
root=$(cd "$(dirname "$0")/../../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cd "$work"
# A CA named $1 (subject $2), and a certificate named $1 (subject $2) with
# the extensions $4 issued by the CA $3.
make_ca() {
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.pem" -days 2 -subj "/CN=$2" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
}
issue() {
  openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "/CN=$2" 2>/dev/null &&
    printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=%s\n' "$4" >"$1.ext" &&
    openssl x509 -req -in "$1.csr" -CA "$3.pem" -CAkey "$3.key" -CAcreateserial -days 2 -extfile "$1.ext" \
      -out "$1.pem" 2>/dev/null
}
{ make_ca ca "Orsanto test CA" && issue signer "Orsanto test signer" ca codeSigning &&
  make_ca tsa-ca "Orsanto test TSA CA" && issue tsa "Orsanto test TSA" tsa-ca critical,timeStamping; } ||
  { echo "FAIL: cannot make the test certificates"; exit 1; }
password="not on any command line $$"
openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem -out signer.pfx \
  -passout "file:"<(printf '%s' "$password") || exit 1
# The time the offline authority states, and how verify prints it.
now=$(date +%s)
stamped_at=$(LC_ALL=C date -u -d "@$now" '+%b %e %H:%M:%S %Y GMT')

# package.sh --no-build --output $1 --sign signer.pfx, then the options
# given; the password is $sign_password.
sign_password=$password
pack() {
  ORSANTO_BUILD_DIR=$build ORSANTO_SIGN_PASSWORD=$sign_password \
    "$root/scripts/package.sh" --no-build --output "$work/$1" --sign signer.pfx "${@:2}"
}
timestamped=(--tsa-certs tsa.pem --tsa-key tsa.key)

# Whatever runs while the package is signed: the password must not be
# there. The watcher finishes its last look before the search below starts
# (a ps left running could see the search's own command line).
( until [[ -e signed.done ]]; do ps -eo args >>processes.txt 2>/dev/null; sleep 0.05; done ) &
watcher=$!
pack signed.msi "${timestamped[@]}" --tsa-time "$now" --ca ca.pem --tsa-ca tsa-ca.pem >output.txt 2>&1
status=$?
touch signed.done
wait "$watcher"
[[ $status -eq 0 ]] || { cat output.txt; echo "FAIL: package.sh --sign exited with $status"; exit 1; }
grep -qF "$password" processes.txt output.txt && fail "the password shows on a command line or in the output"

# A signature that verifies against the test CA, with a timestamp made at
# the time given that verifies against the time-stamping CA.
verify() { # file what
  osslsigncode verify -CAfile ca.pem -TSA-CAfile tsa-ca.pem -in "$1" >verify.txt 2>&1 ||
    { cat verify.txt; fail "$2 does not verify"; return; }
  grep -q '^Timestamp Server Signature verification: ok' verify.txt || { cat verify.txt; fail "$2: the timestamp does not verify"; }
  grep -qF "Timestamp time: $stamped_at" verify.txt || { cat verify.txt; fail "$2: no timestamp of $stamped_at"; }
}
verify signed.msi "the package"
grep -qi 'sha256' verify.txt || fail "the package is not signed with SHA-256"
# The extended signature: the stream is there and matches the package.
current=$(sed -n 's/^Current MsiDigitalSignatureEx *: *\([0-9A-F]*\).*/\1/p' verify.txt)
calculated=$(sed -n 's/^Calculated MsiDigitalSignatureEx *: *\([0-9A-F]*\).*/\1/p' verify.txt)
[[ -n $current && $current == "$calculated" ]] || { cat verify.txt; fail "the package has no extended signature"; }
mkdir files && (cd files && msiextract ../signed.msi >/dev/null) || fail "msiextract failed"
programs=$(find files -name '*.exe' | sort)
[[ $(wc -l <<<"$programs") -eq 5 ]] || fail "not five programs in the package: $programs"
for program in $programs; do
  verify "$program" "$(basename "$program")"
done
# The library the package's steps run comes from the Binary table.
mkdir binary && (cd binary && msiinfo export ../signed.msi Binary >/dev/null)
verify binary/Binary/Binary.SetupActions "the steps' library in the Binary table"

# Runs that pack nothing, each with the words its reason holds. An earlier
# package at the output path goes too, once packing has started: it could
# be taken for a signed one.
refused() { # what words [package.sh options after --sign...]
  rm -f refused.msi
  [[ ${earlier:-0} -eq 0 ]] || echo "an earlier package" >refused.msi
  if pack refused.msi "${@:3}" >refused.txt 2>&1; then
    fail "$1: package.sh succeeded"
  else
    grep -qF -- "$2" refused.txt || { cat refused.txt; fail "$1: the reason does not say '$2'"; }
  fi
  [[ -e refused.msi ]] && fail "$1: a package is left at the output path"
}
refused "no timestamp and no --no-timestamp" "or give --no-timestamp to sign without"
refused "two ways to timestamp" "give one of them" "${timestamped[@]}" --no-timestamp
earlier=1 refused "a wrong CA" "does not verify against tsa-ca.pem" "${timestamped[@]}" --ca tsa-ca.pem
earlier=1 refused "a wrong time-stamping CA" "timestamp of orsanto-agent.exe does not verify" \
  "${timestamped[@]}" --ca ca.pem --tsa-ca ca.pem
earlier=1 sign_password=wrong refused "a wrong password" "cannot sign orsanto-agent.exe" "${timestamped[@]}"

if (( failures > 0 )); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "signed package: all checks passed"
