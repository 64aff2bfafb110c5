#!/usr/bin/env bash
# Makes the certificates the tests trust or distrust, into the folder given.
#   ca.crt            the test CA the client is told to trust
#   server.crt/.key   localhost and 127.0.0.1, signed by the test CA
#   other-ca.crt      a second CA nobody trusts
#   other.crt/.key    localhost and 127.0.0.1, signed by the second CA
#   wronghost.crt/.key  signed by the test CA, but for "wrong.example" only
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
if [ -s server.crt ] && [ -s other.crt ] && [ -s wronghost.crt ] \
   && openssl x509 -checkend 86400 -noout -in server.crt >/dev/null 2>&1; then
  exit 0
fi

make_ca() { # name cn
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$1.key" -out "$1.crt" \
    -days 3650 -subj "/CN=$2" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}
make_cert() { # name ca cn san
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$1.key" -out "$1.csr" \
    -subj "/CN=$3" 2>/dev/null
  printf '%s\n' "basicConstraints=critical,CA:FALSE" "keyUsage=critical,digitalSignature,keyEncipherment" \
    "extendedKeyUsage=serverAuth" "subjectAltName=$4" > "$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$2.crt" -CAkey "$2.key" -CAcreateserial -out "$1.crt" -days 825 \
    -extfile "$1.ext" 2>/dev/null
  rm -f "$1.csr" "$1.ext"
}

make_ca ca "Tovan Test CA"
make_ca other-ca "Other Test CA"
make_cert server ca localhost "DNS:localhost,IP:127.0.0.1,IP:::1"
make_cert other other-ca localhost "DNS:localhost,IP:127.0.0.1,IP:::1"
make_cert wronghost ca wrong.example "DNS:wrong.example"
chmod 0644 ./*.crt ./*.key
