# shellcheck shell=bash
# The verification of a signed file by osslsigncode, within a bound, for tools/release.sh and
# tools/check_published.sh (sourced):
#
#   verify_signature DIR SECONDS ARGS...
#       runs `osslsigncode verify ARGS`, its words in DIR/verify.log, and gives its status; or 3 when it
#       could not verify within the bound, with the reason, naming the address that did not answer, in
#       DIR/verify.problem.
#
# osslsigncode fetches the revocation list that each certificate names (its CRL distribution point: the
# signer's chain, and the time-stamp authority's when the time stamp's chain verifies) with no time limit:
# a server that takes the connection and never answers holds it for ever. So it is told to fetch nothing
# (-ignore-cdp), and says which lists it did not fetch; each is fetched here, within SECONDS, and handed
# to it (-CRLfile, -TSA-CRLfile), until it names none that it was not given. Tested with osslsigncode 2.9.
verify_signature() {
  local dir=$1 bound=$2 status url kind list new
  shift 2
  local -A fetched=()
  local given=()
  rm -f "$dir/verify.problem" "$dir/signer_crls.pem" "$dir/tsa_crls.pem"
  for _ in 1 2 3 4 5; do
    given=()
    [ ! -s "$dir/signer_crls.pem" ] || given+=(-CRLfile "$dir/signer_crls.pem")
    [ ! -s "$dir/tsa_crls.pem" ] || given+=(-TSA-CRLfile "$dir/tsa_crls.pem")
    status=0
    timeout -k 5 "$bound" osslsigncode verify -ignore-cdp ${given[@]+"${given[@]}"} "$@" >"$dir/verify.log" 2>&1 ||
      status=$?
    if [ "$status" = 124 ] || [ "$status" = 137 ]; then
      echo "osslsigncode verify did not end within $bound seconds" >"$dir/verify.problem"
      return 3
    fi
    new=0
    while IFS=$'\t' read -r kind url; do
      if [ -z "$url" ] || [ -n "${fetched[$url]:-}" ]; then continue; fi
      fetched[$url]=1 new=1
      list=$dir/signer_crls.pem
      [ "$kind" = signer ] || list=$dir/tsa_crls.pem
      verify_signature_fetch "$dir" "$bound" "$url" "$list" || return 3
    done < <(sed -n -e 's/^Ignored CRL distribution point: /signer\t/p' \
      -e "s/^Ignored TSA's CRL distribution point: /tsa\t/p" "$dir/verify.log")
    [ "$new" = 1 ] || return "$status"
  done
  echo "the certificates name more revocation lists than a chain holds" >"$dir/verify.problem"
  return 3
}

# DIR SECONDS URL LIST: the revocation list at URL, appended to LIST in PEM.
verify_signature_fetch() {
  local dir=$1 bound=$2 url=$3 list=$4 rc=0
  curl --silent --show-error --fail --proto =http,https --max-time "$bound" --max-filesize 67108864 \
    --output "$dir/crl" "$url" 2>"$dir/crl.err" || rc=$?
  case $rc in
    0) ;;
    28) echo "the revocation list $url did not answer within $bound seconds" >"$dir/verify.problem" ;;
    *) echo "the revocation list $url could not be fetched ($(head -1 "$dir/crl.err"))" >"$dir/verify.problem" ;;
  esac
  [ "$rc" = 0 ] || return 1
  openssl crl -inform DER -in "$dir/crl" >>"$list" 2>/dev/null ||
    openssl crl -inform PEM -in "$dir/crl" >>"$list" 2>/dev/null || {
    echo "$url is not a revocation list" >"$dir/verify.problem"
    return 1
  }
}
