# Sourced by the fixture scripts: crl NAME ISSUER-CERT KEY IDP SERIAL...
# writes NAME.pem, a version 2 list with an authority key identifier,
# dated 2020 to 2045, revoking the serials (hex).  IDP is a dirName section
# of "$tmp/ext.cnf" for a critical issuing distribution point, or "-".
# Needs $OPENSSL and the scratch directory $tmp.
crl() {
    name=$1 issuer=$2 signer=$3 idp=$4
    shift 4
    d="$tmp/crl-$name"
    mkdir -p "$d"
    : > "$d/index.txt"
    for serial in "$@"; do
        printf 'R\t450101000000Z\t200101000000Z\t%s\tunknown\t/CN=x\n' "$serial" >> "$d/index.txt"
    done
    echo 01 > "$d/crlnumber"
    {
        echo "[ca]"; echo "default_ca = this"
        echo "[this]"; echo "database = $d/index.txt"; echo "crlnumber = $d/crlnumber"
        echo "default_md = sha1"; echo "crl_extensions = crl_ext"
        echo "[crl_ext]"; echo "authorityKeyIdentifier = keyid"
        [ "$idp" = - ] || { echo "issuingDistributionPoint = critical, @idp"; echo "[idp]"; echo "fullname = dirName:$idp"; }
        sed -n "/^\[$idp\]/,/^\[/p" "$tmp/ext.cnf" | sed '$d'
    } > "$d/ca.cnf"
    "$OPENSSL" ca -config "$d/ca.cnf" -cert "$issuer.pem" -keyfile "$signer.key" -gencrl \
        -crl_lastupdate 20200101000000Z -crl_nextupdate 20450101000000Z -out "$name.pem" 2>/dev/null
}

