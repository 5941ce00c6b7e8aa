# Debian packages of the kit, split as users install it (cpack -G DEB in the
# build folder). Every install() rule belongs to one of these components; the
# top-level CMakeLists.txt gives each folder its default component, and the
# libraries' install rules put the versioned files in `runtime` and the
# unversioned development link in `dev`.
#   runtime  libstelox<major>    libstelox, libvantix2, libvantix2bridge, libvantix2ui
#   dev      libstelox-dev       headers, libstelox.so links, pkg-config and CMake files
#   tools    stelox-tools        stelox, stelox-calib, stelox-run
#   demo     stelox-demo         steloxDemo
#   python   python3-stelox      the stelox module, its stubs, stelox_dask and stelox-dask
set(CPACK_PACKAGE_NAME stelox)
set(CPACK_PACKAGE_VENDOR "Stelox")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Stereo vision kit: rectification, disparity maps and 3D points")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Stelox maintainers <stelox@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# Dependencies on system libraries come from dpkg-shlibdeps; the kit's own
# libraries are found in the build folder and named by the explicit
# dependencies below (the exact version: the packages are built together).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  ${PROJECT_BINARY_DIR}/stereo ${PROJECT_BINARY_DIR}/vantix2 ${PROJECT_BINARY_DIR}/bridge)

set(runtimePackage libstelox${PROJECT_VERSION_MAJOR})
set(exactRuntime "${runtimePackage} (= ${CPACK_PACKAGE_VERSION})")

set(CPACK_COMPONENTS_ALL runtime dev)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${runtimePackage})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "Stelox stereo vision libraries\n"
  " libstelox (C interface), the camera SDK stand-in libvantix2 with its dialogs, and the bridge libvantix2bridge.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libstelox-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${exactRuntime}")
set(CPACK_COMPONENT_DEV_DESCRIPTION "Stelox stereo vision libraries: development files\n"
  " Headers, pkg-config modules (stelox, vantix2, vantix2bridge) and the CMake package Stelox.")

if(STELOX_BUILD_TOOLS)
  list(APPEND CPACK_COMPONENTS_ALL tools)
  set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME stelox-tools)
  set(CPACK_COMPONENT_TOOLS_DESCRIPTION "Stelox stereo vision command-line tools\n"
    " stelox (match, batch, info, calibrate), stelox-calib and stelox-run.")
endif()
if(TARGET stelox_python)
  list(APPEND CPACK_COMPONENTS_ALL python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-stelox)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3, python3-numpy")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS "python3-distributed")
  set(CPACK_COMPONENT_PYTHON_DESCRIPTION "Stelox stereo vision for Python 3\n"
    " The stelox module (contexts, frames on numpy arrays, 3D points, the match job) and stelox-dask,\n"
    " which runs a batch of pairs on a Dask cluster.")
endif()
if(TARGET steloxDemo)
  list(APPEND CPACK_COMPONENTS_ALL demo)
  set(CPACK_DEBIAN_DEMO_PACKAGE_NAME stelox-demo)
  set(CPACK_DEBIAN_DEMO_PACKAGE_DEPENDS "${exactRuntime}")
  set(CPACK_COMPONENT_DEMO_DESCRIPTION "Stelox stereo vision demo\n"
    " A Qt desktop program with live feeds, a tool box for every stereo setting and a point cloud.")
endif()

include(CPack)
