#!/usr/bin/env bash
# Installs the build into a temporary prefix, then builds a C++ program that
# uses the camera SDK and the bridge against it, once with pkg-config and once
# as a CMake project with find_package, and runs both: the program lists the
# default bus and reads a context out of its first camera.
set -euo pipefail
build_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
pc_dir=$(dirname "$(find "$work/prefix" -name vantix2bridge.pc | head -n1)")
export PKG_CONFIG_PATH=$pc_dir
lib_dir=$(pkg-config --variable=libdir vantix2bridge)
readlink "$lib_dir/libvantix2bridge.so" | grep -q '^libvantix2bridge.so.4'
readlink "$lib_dir/libvantix2.so" | grep -q '^libvantix2.so.4'

cat > "$work/main.cpp" <<'CPP'
#include <Vantix2.h>
#include <Vx2Stelox.h>
#include <cstdio>
int main() {
  Vantix2::BusManager bus;
  unsigned count = 0, serial = 0;
  if (bus.GetNumOfCameras(&count) != Vantix2::ErrorCode::Ok || count != 2) return 1;
  if (bus.GetCameraSerialNumberFromIndex(0, &serial) != Vantix2::ErrorCode::Ok) return 1;
  SteloxContext context = nullptr;
  if (Vx2Stelox::getContextFromCamera(serial, &context) != Vx2Stelox::ERRORTYPE_OK) return 1;
  steloxDestroyContext(context);
  std::printf("camera %u OK\n", serial);
  return 0;
}
CPP
export XDG_CACHE_HOME=$work/cache VANTIX2_BUS_CONFIG=
c++ -std=c++17 -Wall -Werror "$work/main.cpp" -o "$work/pc_program" $(pkg-config --cflags --libs vantix2bridge)
LD_LIBRARY_PATH=$lib_dir "$work/pc_program" >/dev/null

mkdir "$work/consumer"
cp "$work/main.cpp" "$work/consumer/main.cpp"
cat > "$work/consumer/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.18)
project(consumer CXX)
set(CMAKE_CXX_STANDARD 17)
find_package(Stelox 4 REQUIRED)
add_executable(consumer main.cpp)
target_link_libraries(consumer PRIVATE Stelox::vantix2bridge)
CMAKE
cmake -S "$work/consumer" -B "$work/consumer/build" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/consumer/build" >/dev/null
LD_LIBRARY_PATH=$lib_dir "$work/consumer/build/consumer" >/dev/null
echo "installed SDK and bridge OK"
