#!/usr/bin/env bash
# Makes the Debian packages of a build (cpack -G DEB), checks their split and
# their dependencies on each other, unpacks them all into a scratch root
# (dpkg-deb -x, nothing is installed on the machine) and runs the installed
# package check against that root's /usr.
#   check_debian_packages.sh BUILD_DIR C_SOURCE
set -euo pipefail
build_dir=$(cd "$1" && pwd)
c_source=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! (cd "$work" && cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/debs" >"$work/cpack.log" 2>&1); then
  cat "$work/cpack.log" >&2
  exit 1
fi
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build_dir/CPackConfig.cmake")
runtime=libstelox${version%%.*}

fail() {
  echo "Debian packages: $*" >&2
  exit 1
}
deb() {  # the file of a package
  local file
  file=$(find "$work/debs" -maxdepth 1 -name "$1_${version}_*.deb" | head -n1)
  [ -n "$file" ] || fail "no package $1 $version in: $(cd "$work/debs" && ls -- *.deb | tr '\n' ' ')"
  echo "$file"
}
# owns PACKAGE PATTERN...: the package holds a file matching each pattern.
owns() {
  local package=$1 listing pattern
  shift
  listing=$(dpkg-deb -c "$(deb "$package")")
  for pattern in "$@"; do
    grep -Eq "$pattern" <<<"$listing" || fail "$package holds nothing matching $pattern"
  done
}
# lacks PACKAGE PATTERN: the package holds no file matching the pattern.
lacks() {
  if dpkg-deb -c "$(deb "$1")" | grep -Eq "$2"; then
    fail "$1 holds files matching $2"
  fi
}
depends_on() {  # PACKAGE TEXT: the package's Depends field holds TEXT
  dpkg-deb -f "$(deb "$1")" Depends | grep -Fq "$2" || fail "$1 does not depend on $2"
}

packages=("$runtime" libstelox-dev)
owns "$runtime" '/libstelox\.so\.[0-9.]+$' '/libvantix2\.so\.[0-9.]+$' '/libvantix2bridge\.so\.[0-9.]+$'
lacks "$runtime" '\.h$|\.pc$|\.cmake$|/libstelox\.so$'
owns libstelox-dev '/include/stelox/stelox\.h$' '/include/stelox/stelox_calibration\.h$' \
  '/pkgconfig/stelox\.pc$' '/cmake/Stelox/SteloxConfig\.cmake$' '/libstelox\.so -> '
lacks libstelox-dev '^-.*\.so\.[0-9.]+$'  # a library file, not the link to one
depends_on libstelox-dev "$runtime (= $version)"
if grep -q '^STELOX_BUILD_TOOLS:BOOL=ON$' "$build_dir/CMakeCache.txt"; then
  packages+=(stelox-tools)
  owns stelox-tools '/bin/stelox$' '/bin/stelox-calib$' '/bin/stelox-run$'
fi
if grep -q '^STELOX_BUILD_PYTHON:BOOL=ON$' "$build_dir/CMakeCache.txt"; then
  packages+=(python3-stelox)
  owns python3-stelox '/dist-packages/stelox\..*so$' '/dist-packages/stelox_dask\.py$' '/bin/stelox-dask$'
  depends_on python3-stelox python3-numpy
fi
if grep -q '^STELOX_BUILD_DEMO:BOOL=ON$' "$build_dir/CMakeCache.txt"; then
  packages+=(stelox-demo)
  owns stelox-demo '/bin/steloxDemo$'
  depends_on stelox-demo "$runtime (= $version)"
fi
# Every package made is one of those, and each one with programs or
# libraries has the system dependencies dpkg-shlibdeps finds (the C library
# at least).
for file in "$work"/debs/*.deb; do
  name=$(dpkg-deb -f "$file" Package)
  [[ " ${packages[*]} " == *" $name "* ]] || fail "unexpected package $name"
  if [ "$name" != libstelox-dev ]; then
    dpkg-deb -f "$file" Depends | grep -q 'libc6' || fail "$name has no dependency on libc6 (shlibdeps)"
  fi
  dpkg-deb -x "$file" "$work/root"
done

"$here/check_installed_package.sh" "$build_dir" "$c_source" "$work/root/usr" >/dev/null
echo "Debian packages OK: $(cd "$work/debs" && ls -- *.deb | tr '\n' ' ')"
