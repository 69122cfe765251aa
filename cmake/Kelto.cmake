# Build helpers shared by every layer of the project.

function(kelto_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                           -Wold-style-cast -Woverloaded-virtual -Wconversion
                                           -Wno-sign-conversion)
  # GCC 12 reports -Wrestrict inside libstdc++'s std::string::replace/insert at -O2 where no
  # overlap can occur (a known false positive of that release); later releases do not.
  target_compile_options(${target} PRIVATE
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>)
endfunction()

function(kelto_apply_sanitizers target)
  if(KELTO_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                             -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# Exports the executable's symbols (-rdynamic), so that stack frames captured by glibc's backtrace
# name the routines ("Class.Method") instead of bare addresses. Every test executable and the
# application use it.
function(kelto_export_symbols target)
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
endfunction()

# kelto_add_layer(<layer> [DEPENDS <targets>...])
# One static library per source folder, named kelto_<layer>, built from every .cpp in the folder.
# Headers are included as "<layer>/Name.h" from src/.
function(kelto_add_layer layer)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    # A layer that has only headers so far still gives its include path and dependencies.
    add_library(kelto_${layer} INTERFACE)
    target_include_directories(kelto_${layer} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(kelto_${layer} INTERFACE ${ARG_DEPENDS})
    return()
  endif()
  add_library(kelto_${layer} STATIC ${sources})
  target_include_directories(kelto_${layer} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(kelto_${layer} PUBLIC ${ARG_DEPENDS})
  kelto_set_warnings(kelto_${layer})
  kelto_apply_sanitizers(kelto_${layer})
endfunction()

# kelto_add_test_suite(<name> [DEPENDS <targets>...])
# One GoogleTest executable per test folder, test_<name>, built from every .cpp in the folder.
function(kelto_add_test_suite name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    message(STATUS "test suite ${name}: no tests yet")
    return()
  endif()
  add_executable(test_${name} ${sources})
  kelto_export_symbols(test_${name})
  target_link_libraries(test_${name} PRIVATE ${ARG_DEPENDS} kelto_test_support GTest::gtest_main GTest::gmock)
  target_compile_definitions(test_${name} PRIVATE
    KELTO_TEST_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures"
    KELTO_CORPUS_DIR="${PROJECT_SOURCE_DIR}/../shared/corpus")
  kelto_set_warnings(test_${name})
  kelto_apply_sanitizers(test_${name})
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
