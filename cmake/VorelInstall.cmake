# Installs Vorel as a library: headers under include/vorel, the static libraries, a CMake package
# (find_package(Vorel) gives Vorel::vorel, the C++ table API, Vorel::engine and
# Vorel::components) and pkg-config files.
#
# The exported set is every vorel_* library that Vorel::engine or Vorel::components reaches, so a
# layer that appears later (expressions, memos, indexes) is exported without touching this file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The names a program outside the tree links; inside the tree they name the same targets.
add_library(Vorel::engine ALIAS vorel_engine)
add_library(Vorel::vorel ALIAS vorel_api)
if(TARGET vorel_components)
  add_library(Vorel::components ALIAS vorel_components)
endif()

set(VOREL_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/vorel)
set(VOREL_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Vorel)

# Collects into ${out} the vorel_* targets that ${target} links, directly or through others, in
# an order where every library comes before the libraries it needs (the order a linker wants).
function(vorel_link_closure target out)
  set(seen "")
  set(order "")
  function(vorel_visit t)
    if(t IN_LIST seen OR NOT TARGET ${t} OR NOT t MATCHES "^vorel_")
      return()
    endif()
    list(APPEND seen ${t})
    set(seen ${seen} PARENT_SCOPE)
    get_target_property(type ${t} TYPE)
    set(deps "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(deps ${t} LINK_LIBRARIES)
    endif()
    get_target_property(interface_deps ${t} INTERFACE_LINK_LIBRARIES)
    foreach(dep IN LISTS deps interface_deps)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" dep "${dep}")
      vorel_visit(${dep})
    endforeach()
    list(PREPEND order ${t})
    set(seen ${seen} PARENT_SCOPE)
    set(order ${order} PARENT_SCOPE)
  endfunction()
  vorel_visit(${target})
  set(${out} ${order} PARENT_SCOPE)
endfunction()

vorel_link_closure(vorel_engine VOREL_ENGINE_TARGETS)
vorel_link_closure(vorel_api VOREL_API_TARGETS)
set(VOREL_COMPONENT_TARGETS "")
if(TARGET vorel_components)
  vorel_link_closure(vorel_components VOREL_COMPONENT_TARGETS)
endif()
set(VOREL_EXPORTED_TARGETS ${VOREL_API_TARGETS} ${VOREL_COMPONENT_TARGETS} ${VOREL_ENGINE_TARGETS})
list(REMOVE_DUPLICATES VOREL_EXPORTED_TARGETS)

# The Qt forms layer drags Qt into a consumer's link; the package then finds Qt for it.
set(VOREL_PACKAGE_NEEDS_QT OFF)
if(vorel_vcl_forms IN_LIST VOREL_EXPORTED_TARGETS)
  set(VOREL_PACKAGE_NEEDS_QT ON)
endif()

foreach(target IN LISTS VOREL_EXPORTED_TARGETS)
  string(REGEX REPLACE "^vorel_" "" export_name ${target})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${export_name})
  # Headers are included by their layer path ("tables/dbf4.h") from the installed include root.
  target_include_directories(${target} INTERFACE
    $<INSTALL_INTERFACE:${VOREL_INSTALL_INCLUDEDIR}>)
  # The layer's public headers; *_internal.h stay private to their folder.
  string(REGEX REPLACE "^vorel_" "" layer_dir ${target})
  string(REPLACE "vcl_" "vcl/" layer_dir ${layer_dir})
  string(REPLACE "components_ui" "components/ui" layer_dir ${layer_dir})
  # A header that includes a *_internal.h is private as well (the stack machine of the expression
  # layer, the sort of an index build).
  if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${layer_dir})
    file(GLOB layer_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${layer_dir}/*.h)
    set(public_headers "")
    foreach(header IN LISTS layer_headers)
      file(STRINGS ${header} internal_includes REGEX "^#include \"[^\"]*_internal\\.h\"")
      if(NOT header MATCHES "_internal\\.h$" AND NOT internal_includes)
        list(APPEND public_headers ${header})
      endif()
    endforeach()
    install(FILES ${public_headers} DESTINATION ${VOREL_INSTALL_INCLUDEDIR}/${layer_dir})
  endif()
endforeach()

# The table API is Vorel::vorel; its headers <vorel/...> lie beside the layer folders.
set_target_properties(vorel_api PROPERTIES EXPORT_NAME vorel)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/api/vorel/ DESTINATION ${VOREL_INSTALL_INCLUDEDIR}
        FILES_MATCHING PATTERN "*.h")

install(TARGETS ${VOREL_EXPORTED_TARGETS} EXPORT VorelTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${VOREL_INSTALL_INCLUDEDIR})
install(EXPORT VorelTargets NAMESPACE Vorel:: DESTINATION ${VOREL_INSTALL_CMAKEDIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/VorelConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/VorelConfig.cmake INSTALL_DESTINATION ${VOREL_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/VorelConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/VorelConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/VorelConfigVersion.cmake
        DESTINATION ${VOREL_INSTALL_CMAKEDIR})

# pkg-config: vorel (the table API and the engine) and vorel-components. Libraries in linker
# order.
function(vorel_write_pkg_config name description targets requires)
  set(libs "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      string(APPEND libs " -l${target}")
    endif()
  endforeach()
  set(VOREL_PC_NAME ${name})
  set(VOREL_PC_DESCRIPTION ${description})
  set(VOREL_PC_LIBS ${libs})
  set(VOREL_PC_REQUIRES ${requires})
  # Relocatable: the prefix is found from where the .pc file lies, so an install with --prefix
  # into any folder works without reconfiguring.
  file(RELATIVE_PATH VOREL_PC_PREFIX_FROM_PCDIR /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
  string(REGEX REPLACE "/$" "" VOREL_PC_PREFIX_FROM_PCDIR "${VOREL_PC_PREFIX_FROM_PCDIR}")
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/vorel.pc.in
                 ${CMAKE_CURRENT_BINARY_DIR}/${name}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()

vorel_write_pkg_config(vorel "The Vorel xBase engine: tables, expressions, indexes, memos"
                       "${VOREL_API_TARGETS}" "")
if(VOREL_COMPONENT_TARGETS)
  set(components_only ${VOREL_COMPONENT_TARGETS})
  list(REMOVE_ITEM components_only ${VOREL_API_TARGETS})
  set(requires "vorel")
  if(VOREL_PACKAGE_NEEDS_QT)
    string(APPEND requires ", Qt6Widgets")
  endif()
  vorel_write_pkg_config(vorel-components "The Vorel dataset components over the engine"
                         "${components_only}" "${requires}")
endif()
