# Installs the build tree into a fresh prefix, builds the consumer program against it twice (the
# CMake package and pkg-config) and runs both; the installed vorel tool lists the consumer's table.
# Arguments: BUILD_DIR, SOURCE_DIR, WORK_DIR, GENERATOR, CXX, and CXX_FLAGS (a list: the flags the
# libraries were built with that their programs need too, the sanitizers').
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/run)
set(prefix ${WORK_DIR}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK_DIR}/run RESULT_VARIABLE result
                  OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}\n${output}")
  endif()
  message(STATUS "${output}")
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
list(JOIN CXX_FLAGS " " cxx_flags)

# Every header the installed headers include by a layer path is installed too.
file(GLOB_RECURSE installed_headers RELATIVE ${prefix}/include/vorel ${prefix}/include/vorel/*.h)
foreach(header IN LISTS installed_headers)
  file(STRINGS ${prefix}/include/vorel/${header} includes REGEX "^#include \"[^\"]+\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
    if(NOT EXISTS ${prefix}/include/vorel/${included})
      message(FATAL_ERROR "installed ${header} includes ${included}, which is not installed")
    endif()
  endforeach()
endforeach()
# Nothing of the source or build tree may be needed: configure with the prefix only.
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/consumer -B ${WORK_DIR}/build -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix} "-DCMAKE_CXX_FLAGS=${cxx_flags}"
    "-DCMAKE_EXE_LINKER_FLAGS=${cxx_flags}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${WORK_DIR}/build/consumer)
# The installed tool reads what the consumer wrote.
run(${prefix}/bin/vorel list consumer.dbf)
run(${WORK_DIR}/build/components_consumer)
run(${WORK_DIR}/build/api_consumer)

find_program(PKG_CONFIG pkg-config REQUIRED)
file(GLOB_RECURSE pc_files ${prefix}/*/vorel.pc)
list(GET pc_files 0 pc_file)
get_filename_component(pc_dir ${pc_file} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs vorel OUTPUT_VARIABLE flags
                RESULT_VARIABLE result OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know vorel")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
file(REMOVE ${WORK_DIR}/run/consumer.dbf)
run(${CXX} ${CXX_FLAGS} ${SOURCE_DIR}/consumer/main.cpp -o ${WORK_DIR}/consumer-pc ${flags})
run(${WORK_DIR}/consumer-pc)
run(${CXX} ${CXX_FLAGS} ${SOURCE_DIR}/consumer/api_main.cpp -o ${WORK_DIR}/api-consumer-pc ${flags})
file(REMOVE ${WORK_DIR}/run/api.dbf ${WORK_DIR}/run/api.mdx ${WORK_DIR}/run/api.MDX)
run(${WORK_DIR}/api-consumer-pc)
