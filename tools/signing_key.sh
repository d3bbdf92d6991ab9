# shellcheck shell=bash
# The vendor's signing key in the forms vendors hold it, for tools/release.sh and tools/publish_update.sh
# (sourced; the caller defines die MESSAGE, which says why and ends the script):
#   --cert CERT.pem --key KEY.pem     a PEM certificate (intermediates may follow it) and its PEM key
#   --pkcs12 FILE                     a PKCS#12 (.pfx, .p12) file holding the certificate and its key
#   --key pkcs11:URI --pkcs11-module LIB [--cert CERT.pem]
#                                     a key on a token or HSM, reached through its PKCS#11 library; the
#                                     certificate from --cert, or else read from the token beside the key
#   --pass-file FILE                  the PEM key's or the PKCS#12 file's passphrase, or the token's PIN: one
#                                     line (its final line break is not part of it)
# The secret goes to openssl and osslsigncode as the name of its file (-passin file:, -readpass), never
# on a command line, which any user of the machine can read in the process list.
#
# signing_option OPTION VALUE   takes one of the options above; gives status 1 for any other option
# signing_check DIR             checks the key before anything is built or signed, and dies with the reason
#                               on: a missing or unreadable part, a wrong passphrase or PIN, a module that
#                               does not load, a token without that key, a key that is not the
#                               certificate's. It writes the certificate to DIR/signing_cert.pem and sets
#                               signing_cert (that file) and signing_args (osslsigncode sign's options).
#                               A token is logged into once: a wrong PIN is not tried again, as tokens lock
#                               after a few.
# signing_sign EXE SIGNED [TIMESTAMP_URL SECONDS]
#                               signs EXE into SIGNED with the checked key (signing_check first), time-stamped
#                               by TIMESTAMP_URL when given: a server that has not answered within SECONDS
#                               ends it, with that reason.
# signing_publish SIGNED VERSION DIR
#                               writes the update's two files into DIR: UpdMaint.par (SIGNED) first, whole,
#                               then maint.ini announcing VERSION.
signing_key_tools=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
signing_cert_file="" signing_key="" signing_pkcs12="" signing_module="" signing_pass_file=""
signing_cert="" signing_args=()

signing_option() {
  case $1 in
    --cert) signing_cert_file=$2 ;;
    --key) signing_key=$2 ;;
    --pkcs12) signing_pkcs12=$2 ;;
    --pkcs11-module) signing_module=$2 ;;
    --pass-file) signing_pass_file=$2 ;;
    *) return 1 ;;
  esac
}

signing_readable() {
  local f
  for f in "$@"; do
    [[ -f $f && -r $f ]] || die "no readable file $f"
  done
}

# FILE: one line that is not empty, its final line break optional, no carriage return.
signing_one_line() {
  local newlines
  newlines=$(tr -cd '\n' <"$1" | wc -c)
  ! grep -q $'\r' "$1" && [ "$(tr -d '\n' <"$1" | wc -c)" -gt 0 ] &&
    { [ "$newlines" = 0 ] || { [ "$newlines" = 1 ] && [ -z "$(tail -c1 "$1" | tr -d '\n')" ]; }; }
}

# The -passin of openssl: the pass file, or an empty passphrase (no secret) for a key that has none.
signing_passin() {
  if [ -n "$signing_pass_file" ]; then
    printf 'file:%s' "$signing_pass_file"
  else
    printf 'pass:'
  fi
}

signing_check() {
  local dir=$1
  signing_cert=$dir/signing_cert.pem signing_args=()
  # First, before any message names the key: a PIN in its URI would go on openssl's command line and into
  # the error messages. The scheme's name is read in any case, as URIs' are.
  if [[ ${signing_key,,} == pkcs11:* ]] && signing_uri pin "$signing_key"; then
    die "give the token's PIN with --pass-file, not in the key's URI"
  fi
  if [ -n "$signing_pkcs12" ]; then
    [ -z "$signing_cert_file$signing_key" ] ||
      die "--pkcs12 holds the certificate and its key: give it without --cert and --key"
  elif [ -z "$signing_key" ]; then
    [ -n "$signing_cert_file" ] || die "missing --cert and --key, or --pkcs12, or --key pkcs11:URI (--help)"
    die "missing --key"
  elif [[ $signing_key != pkcs11:* ]] && [ -z "$signing_cert_file" ]; then
    die "missing --cert"
  fi
  if [[ $signing_key == pkcs11:* ]]; then
    [ -n "$signing_module" ] || die "--key $signing_key needs --pkcs11-module, the token's PKCS#11 library"
  elif [ -n "$signing_module" ]; then
    die "--pkcs11-module goes with a key on a token, --key pkcs11:URI"
  fi
  if [ -n "$signing_pass_file" ]; then
    signing_readable "$signing_pass_file"
    # openssl reads the first line and osslsigncode the whole file: one line is the same secret to both.
    signing_one_line "$signing_pass_file" ||
      die "--pass-file $signing_pass_file: one line holding the passphrase or PIN, without a carriage return"
  fi
  if [ -n "$signing_pkcs12" ]; then
    signing_check_pkcs12
  elif [[ $signing_key == pkcs11:* ]]; then
    signing_check_token "$dir"
  else
    signing_check_pem
  fi
  [ -z "$signing_pass_file" ] || signing_args+=(-readpass "$signing_pass_file")
}

signing_check_pem() {
  signing_readable "$signing_cert_file" "$signing_key"
  local cert_pubkey key_pubkey
  cert_pubkey=$(openssl x509 -in "$signing_cert_file" -noout -pubkey 2>/dev/null) ||
    die "$signing_cert_file is not a PEM certificate"
  if ! key_pubkey=$(openssl pkey -in "$signing_key" -passin "$(signing_passin)" -pubout 2>/dev/null); then
    grep -q "ENCRYPTED" "$signing_key" || die "$signing_key is not a PEM private key"
    [ -n "$signing_pass_file" ] || die "$signing_key is encrypted: give its passphrase with --pass-file"
    die "wrong passphrase for $signing_key (--pass-file $signing_pass_file)"
  fi
  # Otherwise every installed program would refuse what this key signs.
  [ "$cert_pubkey" = "$key_pubkey" ] || die "$signing_key is not the key of $signing_cert_file"
  cp "$signing_cert_file" "$signing_cert"
  signing_args=(-certs "$signing_cert_file" -key "$signing_key")
}

signing_check_pkcs12() {
  signing_readable "$signing_pkcs12"
  local errors cert_pubkey key_pubkey
  # -legacy reads what older tools and Windows' export write (RC2, 3DES) as well as today's files.
  if ! errors=$(openssl pkcs12 -legacy -in "$signing_pkcs12" -passin "$(signing_passin)" -nokeys -clcerts \
    -out "$signing_cert" 2>&1 >/dev/null); then
    if grep -q "invalid password" <<<"$errors"; then
      [ -n "$signing_pass_file" ] || die "$signing_pkcs12 has a passphrase: give it with --pass-file"
      die "wrong passphrase for $signing_pkcs12 (--pass-file $signing_pass_file)"
    fi
    die "$signing_pkcs12 is not a PKCS#12 file"
  fi
  cert_pubkey=$(openssl x509 -in "$signing_cert" -noout -pubkey 2>/dev/null) ||
    die "$signing_pkcs12 holds no certificate of its key"
  # The key goes from one openssl to the other through a pipe, never into a file.
  key_pubkey=$(openssl pkcs12 -legacy -in "$signing_pkcs12" -passin "$(signing_passin)" -nocerts -nodes 2>/dev/null |
    openssl pkey -pubout 2>/dev/null) || die "$signing_pkcs12 holds no private key"
  [ "$cert_pubkey" = "$key_pubkey" ] || die "the key of $signing_pkcs12 is not the key of its certificate"
  signing_args=(-pkcs12 "$signing_pkcs12")
}

# The attributes of a pkcs11: URI, as readers of such URIs might take them (tools/release_data.py reads it):
#   signing_uri pin KEY         status 0 when KEY names a PIN: an attribute pin-value or pin-source, in the
#                               path (;) or the query (? &), its name in any case and its %XX escapes decoded
#                               (readers differ on both: none of them may find a PIN there)
#   signing_uri selection KEY   the token's and the object's labels and the id, as pkcs11-tool's options
#                               (it reads the certificate beside the key, a public object: no login)
signing_uri() {
  python3 "$signing_key_tools/release_data.py" pkcs11-uri "$@"
}

signing_check_token() {
  local dir=$1 errors selection
  signing_readable "$signing_module"
  [ -z "$signing_cert_file" ] || signing_readable "$signing_cert_file"
  # The engine of libengine-pkcs11-openssl, told which library to load; the test signature logs in with
  # the PIN and uses the very key that osslsigncode will.
  printf '%s\n' "openssl_conf = init" "[init]" "engines = engines" "[engines]" "pkcs11 = pkcs11" "[pkcs11]" \
    "engine_id = pkcs11" "MODULE_PATH = $signing_module" >"$dir/pkcs11.cnf"
  printf 'Télémaintenance signing test\n' >"$dir/challenge"
  # openssl may crash on its way out after the engine failed: its words are all that is read.
  if ! { OPENSSL_CONF=$dir/pkcs11.cnf openssl dgst -sha256 -engine pkcs11 -keyform engine -sign "$signing_key" \
    -passin "$(signing_passin)" -out "$dir/challenge.sig" "$dir/challenge"; } >/dev/null 2>"$dir/token.log"; then
    errors=$(cat "$dir/token.log")
    case $errors in
      *"Unable to load PKCS#11 module"*) die "the PKCS#11 module $signing_module does not load" ;;
      *"nvalid engine"*) die "openssl has no pkcs11 engine: install libengine-pkcs11-openssl" ;;
      *"PIN incorrect"*) die "wrong PIN for $signing_key (--pass-file $signing_pass_file)" ;;
      *"PIN locked"*) die "the token's PIN is locked" ;;
      *"UI_process"* | *"No PIN"*) die "$signing_key needs the token's PIN: give it with --pass-file" ;;
      *"object not found"*) die "no key $signing_key on a token of $signing_module" ;;
      *) die "the token's key $signing_key cannot sign: $(grep -m1 -i error <<<"$errors")" ;;
    esac
  fi
  if [ -n "$signing_cert_file" ]; then
    openssl x509 -in "$signing_cert_file" -noout 2>/dev/null || die "$signing_cert_file is not a PEM certificate"
    cp "$signing_cert_file" "$signing_cert"
  else
    command -v pkcs11-tool >/dev/null ||
      die "the certificate is read from the token with pkcs11-tool: install opensc, or give it with --cert"
    mapfile -d '' selection < <(signing_uri selection "$signing_key")
    pkcs11-tool --module "$signing_module" ${selection[@]+"${selection[@]}"} --read-object --type cert \
      --output-file "$dir/token_cert.der" >/dev/null 2>&1 &&
      openssl x509 -inform DER -in "$dir/token_cert.der" -out "$signing_cert" 2>/dev/null ||
      die "no certificate beside $signing_key on the token: give it with --cert"
  fi
  openssl dgst -sha256 -verify <(openssl x509 -in "$signing_cert" -noout -pubkey) -signature "$dir/challenge.sig" \
    "$dir/challenge" >/dev/null 2>&1 || die "the token's key $signing_key is not the key of its certificate"
  signing_args=(-pkcs11module "$signing_module" -key "$signing_key" -certs "$signing_cert")
}

signing_sign() {
  local exe=$1 signed=$2 timestamp_url=${3:-} timeout=${4:-} status=0 log
  log=$(dirname "$signed")/sign.log
  local sign=(osslsigncode sign "${signing_args[@]}" -h sha256 -n "Télémaintenance" -in "$exe" -out "$signed")
  if [ -z "$timestamp_url" ]; then
    "${sign[@]}" >"$log" 2>&1 || { cat "$log" >&2; die "signing $exe failed"; }
    return
  fi
  # osslsigncode waits for the time-stamp server without end: a server that took the request and never
  # answers would hold the signing for ever.
  timeout -k 5 "$timeout" "${sign[@]}" -ts "$timestamp_url" >"$log" 2>&1 || status=$?
  [ "$status" = 0 ] && return
  rm -f "$signed"
  if [ "$status" = 124 ] || [ "$status" = 137 ]; then
    die "the time-stamp server $timestamp_url did not answer within $timeout seconds: nothing written"
  elif grep -q "timestamping failed" "$log"; then
    die "the time-stamp server $timestamp_url gave no time stamp ($(grep -m1 "HTTP failure" "$log" ||
      echo "its reply was not one")): nothing written"
  fi
  cat "$log" >&2
  die "signing $exe failed"
}

signing_publish() {
  local signed=$1 version=$2 out=$3
  # Into the folder (perhaps the web server's) under another name first: the update appears whole.
  mkdir -p "$out"
  cp "$signed" "$out/UpdMaint.par.tmp"
  mv -f "$out/UpdMaint.par.tmp" "$out/UpdMaint.par"
  printf '[GLOBAL]\r\nVERSION=%s\r\n' "$version" >"$out/maint.ini"
}
