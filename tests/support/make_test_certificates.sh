#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The certificates the exporter's TLS tests use, made in the folder $1: EC keys (quick to make, and
# what a careful operator would pick today), a CA, the server's and a client's certificate from it,
# and a stranger's from another CA.
set -e
cd "$1"
key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 -out "$1" 2>/dev/null; }
key ca.key
openssl req -x509 -key ca.key -out ca.crt -days 2 -subj /CN=prninfo-test-ca
key other-ca.key
openssl req -x509 -key other-ca.key -out other-ca.crt -days 2 -subj /CN=prninfo-other-ca
printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n' > server.ext
printf 'extendedKeyUsage=clientAuth\n' > client.ext
sign() {
  key "$1.key"
  openssl req -new -key "$1.key" -out "$1.csr" -subj "/CN=$1"
  openssl x509 -req -in "$1.csr" -CA "$2.crt" -CAkey "$2.key" -CAcreateserial -days 2 \
    -extfile "$3" -out "$1.crt" 2>/dev/null
}
sign server ca server.ext
sign client ca client.ext
sign stranger other-ca client.ext
