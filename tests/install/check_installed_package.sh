#!/usr/bin/env bash
# Installs the build into a temporary prefix (or takes an installed prefix,
# such as /usr of unpacked Debian packages, as the third argument), then
# builds and runs a plain C program against it with pkg-config, and a CMake
# project with find_package. The library file, the pkg-config module, the
# CMake package and the installed version header must all carry the build's
# one version (major.minor.patch).
#   check_installed_package.sh BUILD_DIR C_SOURCE [PREFIX]
set -euo pipefail
build_dir=$1
c_source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ $# -ge 3 ]; then
  prefix=$(cd "$3" && pwd)
else
  prefix=$work/prefix
  cmake --install "$build_dir" --prefix "$prefix" >/dev/null
fi
pc_dir=$(dirname "$(find "$prefix" -name stelox.pc | head -n1)")
export PKG_CONFIG_PATH=$pc_dir

cc -std=c99 -Wall -Werror "$c_source" -o "$work/c_program" $(pkg-config --cflags --libs stelox)
lib_dir=$(pkg-config --variable=libdir stelox)
LD_LIBRARY_PATH=$lib_dir "$work/c_program"
readlink "$lib_dir/libstelox.so" | grep -q '^libstelox.so.4'

include_dir=$(pkg-config --variable=includedir stelox)
version=$(sed -n 's/^#define STELOX_VERSION_STRING "\(.*\)"$/\1/p' "$include_dir/stelox_version.h")
expect_version() {  # what, got
  if [ "$2" != "$version" ]; then
    echo "$1 says version '$2', the installed stelox_version.h says '$version'" >&2
    exit 1
  fi
}
expect_version "pkg-config" "$(pkg-config --modversion stelox)"
expect_version "the library file" "$(readlink -f "$lib_dir/libstelox.so" | sed 's/.*libstelox\.so\.//')"

mkdir "$work/consumer"
cp "$c_source" "$work/consumer/main.c"
cat > "$work/consumer/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.18)
project(consumer C CXX)
find_package(Stelox 4 REQUIRED)
file(WRITE ${CMAKE_BINARY_DIR}/package_version.txt ${Stelox_VERSION})
add_executable(consumer main.c)
target_link_libraries(consumer PRIVATE Stelox::stelox)
CMAKE
cmake -S "$work/consumer" -B "$work/consumer/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/consumer/build" >/dev/null
expect_version "the CMake package" "$(cat "$work/consumer/build/package_version.txt")"
LD_LIBRARY_PATH=$lib_dir "$work/consumer/build/consumer" >/dev/null

# The command-line tools are installed with the library and start from the
# prefix without a library path.
if grep -q '^STELOX_BUILD_TOOLS:BOOL=ON$' "$build_dir/CMakeCache.txt"; then
  for tool in stelox stelox-calib stelox-run; do
    env -u LD_LIBRARY_PATH "$prefix/bin/$tool" --help >/dev/null
  done
fi
# So do the Python module and the Dask runner, with the prefix's module folder.
if [ -e "$prefix/bin/stelox-dask" ]; then
  python_dir=$(dirname "$(find "$prefix" -name stelox_dask.py | head -n1)")
  env -u LD_LIBRARY_PATH PYTHONPATH="$python_dir" /usr/bin/python3 -c 'import stelox, stelox_dask'
  env -u LD_LIBRARY_PATH -u PYTHONPATH "$prefix/bin/stelox-dask" --help >/dev/null
fi
echo "installed package OK"
