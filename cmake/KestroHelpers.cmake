# Shared helpers for the project's targets.

# Warnings for every project target.
function(kestro_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(KESTRO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# kestro_unity(<target>): the target's sources compiled KESTRO_UNITY to a unit. Most of a file's compile
# time is spent parsing the standard library, Qt and QCoro headers; in a unit they are parsed once per
# batch. Files follow each other in folder order, so a batch mostly shares its headers. GCC takes each
# file of a unit for a header and warns about its unnamed-namespace types; within a unit they are fine.
# GCC 12's "may be used uninitialized" guesses from what it inlines, and a unit gives it more to inline:
# moving a std::optional<QString> about in a std::rotate is one it gets wrong there. The file-by-file
# development build still warns about it.
function(kestro_unity target)
  if(KESTRO_UNITY GREATER 1)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KESTRO_UNITY})
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage -Wno-maybe-uninitialized)
  endif()
endfunction()

# kestro_pch(<target> CORE|WIDGETS|TESTS): with KESTRO_PCH on, the standard library, Qt and QCoro headers
# that most of the target's files include are parsed once, into a precompiled header, instead of once per
# unit. CORE is what every library uses, WIDGETS adds the interface's headers, TESTS adds GoogleTest. A
# file still includes what it uses: the development build, which has no precompiled header, compiles
# every file on its own includes.
#
# Targets of a level share one precompiled header, made by a target of its own (kestro_pch_<level>) that
# has only what all of them have in common. GCC takes a precompiled header only where every macro it was
# made with is defined alike and no macro its headers look at is added; the targets' own macros (test
# folders, the Qt modules they link) are not looked at there. `_REENTRANT`, which the media engine's
# libraries bring, is: the toolkit and whatever links it use their own variant of each level. A mismatch
# fails the build (-Winvalid-pch, an error with the warnings).
set(KESTRO_PCH_CORE <algorithm> <chrono> <functional> <memory> <optional> <utility> <vector>
    <QByteArray> <QHash> <QJsonArray> <QJsonObject> <QJsonValue> <QList> <QObject> <QString> <QStringList> <QUrl>
    <QCoro/QCoroTask>)
set(KESTRO_PCH_WIDGETS <cmath> <QColor> <QEvent> <QFontMetricsF> <QPainter> <QPointer> <QTimer> <QVBoxLayout>
    <QWidget>)
set(KESTRO_PCH_TESTS <gmock/gmock.h> <gtest/gtest.h>)

# The target that makes the precompiled header of <level>, made the first time it is asked for.
function(kestro_pch_maker out level reentrant)
  string(TOLOWER "kestro_pch_${level}" name)
  if(reentrant)
    string(APPEND name "_reentrant")
  endif()
  set(${out} ${name} PARENT_SCOPE)
  if(TARGET ${name})
    return()
  endif()
  set(headers ${KESTRO_PCH_CORE})
  set(links Qt6::Core QCoro6::Core)
  if(level STREQUAL "WIDGETS" OR level STREQUAL "TESTS")
    list(APPEND headers ${KESTRO_PCH_WIDGETS})
    list(APPEND links Qt6::Widgets)
  endif()
  if(level STREQUAL "TESTS")
    # GoogleTest first, before a file's `using namespace kestro` makes its own `testing` ambiguous.
    list(PREPEND headers ${KESTRO_PCH_TESTS})
    list(APPEND links GTest::gmock)
  endif()
  add_library(${name} STATIC ${CMAKE_SOURCE_DIR}/cmake/pch_maker.cpp)
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_link_libraries(${name} PRIVATE ${links})
  if(reentrant)
    target_compile_definitions(${name} PRIVATE _REENTRANT)
  endif()
  target_precompile_headers(${name} PRIVATE ${headers})
endfunction()

function(kestro_pch target level)
  if(NOT KESTRO_PCH)
    return()
  endif()
  set(reentrant OFF)
  foreach(link IN LISTS ARGN)
    if(link MATCHES "^kestro_(toolkit|ui|app)$")
      set(reentrant ON)
    endif()
  endforeach()
  if(level STREQUAL "WIDGETS")
    set(reentrant ON)
  endif()
  kestro_pch_maker(maker ${level} ${reentrant})
  target_precompile_headers(${target} REUSE_FROM ${maker})
endfunction()

# kestro_library(<name> <dir> [LINKS ...]): a static library from every .cpp under <dir>/src,
# exposing <dir>/src as its include root.
function(kestro_library name dir)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/src/*.cpp ${dir}/src/*.h)
  file(GLOB_RECURSE units CONFIGURE_DEPENDS ${dir}/src/*.cpp)
  if(NOT units)
    # Nothing compiled yet: a header-only library until the first source file arrives.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${dir}/src ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${name} INTERFACE ${ARG_LINKS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${dir}/src ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  kestro_unity(${name})
  if(Qt6::Widgets IN_LIST ARG_LINKS OR kestro_toolkit IN_LIST ARG_LINKS)
    kestro_pch(${name} WIDGETS ${ARG_LINKS})
  else()
    kestro_pch(${name} CORE ${ARG_LINKS})
  endif()
  kestro_warnings(${name})
endfunction()

# What every test registered test by test carries: its platform, the time zone (not UTC, so that a time
# taken as UTC shows), and its time limit. gtest_discover_tests flattens a property's list into the
# property list itself, so each property here holds exactly one value.
function(kestro_test_properties out platform timeout)
  set(${out} ENVIRONMENT "QT_QPA_PLATFORM=${platform}" ENVIRONMENT_MODIFICATION "TZ=set:Europe/Paris"
      TIMEOUT ${timeout} PARENT_SCOPE)
endfunction()

# kestro_test_on_own_display(<target> [ALWAYS]): test processes that use the X window system each start on
# an X server of their own (testing/bin/own-display): windows of tests running side by side on one server
# would take each other's focus. Only tests on the xcb platform get one, unless ALWAYS says that the
# tests, off-screen themselves, start programs that show windows.
function(kestro_test_on_own_display target)
  cmake_parse_arguments(ARG "ALWAYS" "" "" ${ARGN})
  set(launcher ${CMAKE_SOURCE_DIR}/testing/bin/own-display)
  if(ARG_ALWAYS)
    list(APPEND launcher --always)
  endif()
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${launcher}")
endfunction()

# kestro_test(<name> [PLATFORM <qpa>] [TIMEOUT <seconds>] [LINKS ...]): one test executable from every .cpp
# under the current folder, registered with ctest test by test. PLATFORM xcb runs the tests on an X display
# (real windows, focus and activation); the default is off-screen. TIMEOUT is each test's limit (120 s
# unless given).
function(kestro_test name)
  cmake_parse_arguments(ARG "" "PLATFORM;TIMEOUT" "LINKS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  if(NOT ARG_PLATFORM)
    set(ARG_PLATFORM offscreen)
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(GLOB_RECURSE units CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT units)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE kestro_testing ${ARG_LINKS})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  if(KESTRO_UNITY_TESTS GREATER 1)
    # Test files are small and each pulls in GoogleTest and much of Qt: compiled a few to a unit, the
    # headers are parsed once per batch instead of once per file, which is most of a cold build's time.
    # A test's fixtures live in an unnamed namespace: fine within a unit, though GCC warns about them once
    # the file is included into another.
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KESTRO_UNITY_TESTS})
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    # GoogleTest first, before a file's `using namespace kestro` makes its own `testing` ambiguous.
    set_target_properties(${name} PROPERTIES UNITY_BUILD_CODE_BEFORE_INCLUDE "#include <gmock/gmock.h>")
  endif()
  kestro_pch(${name} TESTS ${ARG_LINKS})
  kestro_warnings(${name})
  if(ARG_PLATFORM STREQUAL "xcb")
    kestro_test_on_own_display(${name})
  endif()
  kestro_test_properties(properties ${ARG_PLATFORM} ${ARG_TIMEOUT})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()
